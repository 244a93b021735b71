export type SearchKind = "contacts" | "group" | "message" | "file";
