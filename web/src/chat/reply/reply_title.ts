// Who the reply bar names: "你" for the user's own message, else the author's title, else the uid.

export function replyAuthor(message: {
  send: boolean;
  fromUID: string;
  from: { title: string } | undefined;
}): string {
  if (message.send) return "你";
  return message.from?.title || message.fromUID;
}
