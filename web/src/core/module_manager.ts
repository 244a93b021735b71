// Feature modules: each registers its screens into the core's extension points in `init`.

export interface Module {
  id(): string;
  init(): void;
}

export class ModuleManager {
  private static instance: ModuleManager | undefined;

  static get shared(): ModuleManager {
    ModuleManager.instance ??= new ModuleManager();
    return ModuleManager.instance;
  }

  private readonly modules = new Map<string, Module>();

  /** Stores the module by id (replacing) and initialises it at once. */
  register(module: Module): void {
    this.modules.set(module.id(), module);
    module.init();
  }

  get(id: string): Module | undefined {
    return this.modules.get(id);
  }

  ids(): string[] {
    return [...this.modules.keys()];
  }
}
