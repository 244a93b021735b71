// The upload of a media message's local file before its SEND goes out: shrink, name by content
// hash, ask the chat service where to upload, send the bytes through the native multipart
// command, write the uploaded path into the content and store the message again. The chat
// manager sends the packet when the task reports success.

import { MessageTask, TaskStatus } from "../../im/chat/task";
import type { Message } from "../../im/model/message";
import { MediaMessageContent } from "../../im/model/message_content";
import { encodeBase64 } from "../../lib/base64";
import { isRecord } from "../../lib/json";
import { consoleLogger, type Logger } from "../../lib/log";
import { compressImageIfNeeded, type ImageDecoder } from "./compress_image";
import { randomUploadName, sha256Hex, uploadExtension, uploadPath } from "./upload_name";

export interface MultipartAnswer {
  status: number;
  body: unknown;
}

/** A file for the native `upload_file_multipart` command (the part "file", with the token). */
export interface MultipartRequest {
  url: string;
  fileBase64: string;
  fileName: string;
  contentType: string;
  token: string;
}

/** What the task calls out to. */
export interface UploadEnv {
  /** GET `file/upload` with `path` and `type` "chat"; the answer's `url`, if any. */
  uploadURL(path: string): Promise<string | undefined>;
  /** The native `upload_file_multipart` command. */
  uploadMultipart(args: MultipartRequest): Promise<MultipartAnswer>;
  /** The login token for `url` (empty when none or when `url` is not the chat service's). */
  tokenFor(url: string): string;
  /** Stores the message again (the sync manager's persist). */
  persistMessage(message: Message): Promise<void>;
  /** The message will not be sent: its stored row becomes failed (the sync manager's). */
  markSendFailed(message: Message): Promise<void>;
  /** The error toast. */
  showError(text: string): void;
  decodeImage?: ImageDecoder;
  logger?: Logger;
}

function pathIn(body: unknown, key: string): string | undefined {
  if (!isRecord(body)) return undefined;
  for (const holder of [body, body.result, body.data]) {
    if (isRecord(holder) && typeof holder[key] === "string" && holder[key]) {
      return holder[key] as string;
    }
  }
  return undefined;
}

function fileName(file: Blob): string {
  return file instanceof File ? file.name : "";
}

export class MediaMessageUploadTask extends MessageTask {
  private readonly log: Logger;
  private cancelled = false;

  constructor(
    message: Message,
    private readonly env: UploadEnv,
  ) {
    super(message);
    this.log = env.logger ?? consoleLogger("[MediaUpload]");
  }

  override start(): void {
    void this.run().catch((error: unknown) => {
      this.log.error("upload failed", error);
      this.finish(TaskStatus.fail);
    });
  }

  override cancel(): void {
    this.cancelled = true;
    this.status = TaskStatus.cancel;
    this.update();
  }

  override progress(): number {
    return 0;
  }

  private finish(status: TaskStatus): void {
    if (this.cancelled) return;
    this.status = status;
    if (status === TaskStatus.fail)
      this.env.markSendFailed(this.message).catch((error: unknown) => {
        this.log.warn("mark failed after upload failed", error);
      });
    this.update();
  }

  private async run(): Promise<void> {
    const content = this.message.content;
    const media = content instanceof MediaMessageContent ? content : undefined;
    if (!media?.file) {
      this.log.warn("多媒体消息不存在附件！");
      this.finish(media?.remoteUrl ? TaskStatus.success : TaskStatus.fail);
      return;
    }
    const extensionHolder = media as unknown as { extension?: unknown };

    const original = media.file;
    const file = await compressImageIfNeeded(
      original,
      undefined,
      undefined,
      this.env.decodeImage,
      this.log,
    );
    if (file !== original) {
      media.file = file;
      extensionHolder.extension = file.type === "image/png" ? ".png" : ".jpg";
    }

    const bytes = new Uint8Array(await file.arrayBuffer());
    const hash = await sha256Hex(bytes);
    if (!hash.ok && hash.failed) this.log.warn("计算文件哈希失败,回退随机名");
    const name = hash.ok ? hash.name : randomUploadName();
    const contentExtension =
      typeof extensionHolder.extension === "string" ? extensionHolder.extension : "";
    const extension = uploadExtension(contentExtension, fileName(file), file.type);
    const path = uploadPath(this.message.channel, name, extension);

    const url = await this.env.uploadURL(path).catch((error: unknown) => {
      this.log.warn("file/upload failed", error);
      return undefined;
    });
    if (!url) {
      this.log.warn("获取上传地址失败！");
      this.finish(TaskStatus.fail);
      return;
    }
    if (this.cancelled) return;

    let answer: MultipartAnswer;
    try {
      answer = await this.env.uploadMultipart({
        url,
        fileBase64: encodeBase64(bytes),
        fileName: fileName(file) || "file",
        contentType: file.type || "application/octet-stream",
        token: this.env.tokenFor(url),
      });
    } catch (error) {
      this.log.error("upload_file_multipart failed", error);
      this.finish(TaskStatus.fail);
      return;
    }

    const remote = pathIn(answer.body, "path");
    if (answer.status >= 200 && answer.status < 300 && remote) {
      this.applyUploadedPath(media, remote, pathIn(answer.body, "thumbnail"));
      this.finish(TaskStatus.success);
      return;
    }
    if (answer.status === 413) this.env.showError("图片太大，发送失败");
    this.log.warn("upload refused", answer.status);
    this.finish(TaskStatus.fail);
  }

  private applyUploadedPath(media: MediaMessageContent, path: string, thumbnail?: string): void {
    media.remoteUrl = path;
    media.url = path;
    if (thumbnail && "thumbnail" in media) (media as { thumbnail: string }).thumbnail = thumbnail;
    this.env.persistMessage(this.message).catch((error: unknown) => {
      this.log.warn("re-persist after upload failed", error);
    });
  }
}
