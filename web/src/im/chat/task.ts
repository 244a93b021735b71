// Background tasks of the IM client (the media upload of a message is one): a status, listeners
// told on every update, and the task manager that starts them and relays their updates.

import type { Message } from "../model/message";
import { ListenerList } from "../listener_list";

export const TaskStatus = {
  wait: 0,
  success: 1,
  processing: 2,
  fail: 3,
  suspend: 4,
  cancel: 5,
} as const;

export type TaskStatus = (typeof TaskStatus)[keyof typeof TaskStatus];

export type TaskListener = () => void;

export class BaseTask {
  status: TaskStatus = TaskStatus.wait;
  private readonly listeners = new ListenerList<TaskListener>();

  constructor(readonly id: string) {}

  start(): void {}
  suspend(): void {}
  resume(): void {}
  cancel(): void {}

  /** Tells the task's listeners that its status or progress changed. */
  update(): void {
    this.listeners.call();
  }

  progress(): number {
    return 0;
  }

  addListener(listener: TaskListener): void {
    this.listeners.add(listener);
  }

  removeListener(listener: TaskListener): void {
    this.listeners.remove(listener);
  }
}

/** A task for one message, named by the message's `clientMsgNo`. */
export class MessageTask extends BaseTask {
  constructor(readonly message: Message) {
    super(message.clientMsgNo);
  }
}

export type TaskManagerListener = (task: BaseTask) => void;

export class TaskManager {
  private readonly tasks = new Map<string, { task: BaseTask; relay: TaskListener }>();
  private readonly listeners = new ListenerList<TaskManagerListener>();

  /** Stores the task, relays its updates to the manager's listeners and starts it. */
  addTask(task: BaseTask): void {
    this.removeTask(task.id);
    const relay = () => this.listeners.call(task);
    task.addListener(relay);
    this.tasks.set(task.id, { task, relay });
    task.start();
  }

  /** Cancels the task and forgets it. */
  removeTask(id: string): void {
    const entry = this.tasks.get(id);
    if (!entry) return;
    this.tasks.delete(id);
    entry.task.removeListener(entry.relay);
    entry.task.cancel();
  }

  getTask(id: string): BaseTask | undefined {
    return this.tasks.get(id)?.task;
  }

  addListener(listener: TaskManagerListener): void {
    this.listeners.add(listener);
  }

  removeListener(listener: TaskManagerListener): void {
    this.listeners.remove(listener);
  }
}
