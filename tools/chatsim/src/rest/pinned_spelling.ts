// The pinned/sync answer in either spelling a service may use: snake case as stored, or the
// list and its entries' fields in camel case (`pinnedMessages`, `messageId`, `isDeleted` as a
// boolean, `createdAt` ...). The `messages` records keep their own form.

type Obj = Record<string, unknown>;

const camel = (key: string) => key.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());

export function spelledPinnedAnswer(spelling: "snake" | "camel", answer: Obj): Obj {
  if (spelling === "snake") return answer;
  const list = Array.isArray(answer.pinned_messages) ? (answer.pinned_messages as Obj[]) : [];
  return {
    version: answer.version,
    pinnedMessages: list.map((entry) =>
      Object.fromEntries(
        Object.entries(entry).map(([key, value]) =>
          key === "is_deleted" ? ["isDeleted", value === 1] : [camel(key), value],
        ),
      ),
    ),
    messages: answer.messages,
  };
}
