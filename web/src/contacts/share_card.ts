// "分享给朋友...": the contact as a card message (content type 7) in a chosen conversation.

import type { Contact } from "../core/data_source";
import { REDAD } from "../im/client";
import type { Channel } from "../im/model/channel";
import { Card } from "../im/model/contents/basic";

export function contactCard(contact: Contact): Card {
  const card = new Card();
  card.uid = contact.uid;
  card.name = contact.name;
  card.vercode = contact.vercode ?? "";
  return card;
}

export function sendContactCard(channel: Channel, contact: Contact): Promise<unknown> {
  return REDAD.shared().chatManager.send(contactCard(contact), channel);
}
