export * from "./login_info";
export * from "./storage_service";
