export * from "./api_client";
export * from "./api_error";
export * from "./auth_fetch";
export * from "./url";
