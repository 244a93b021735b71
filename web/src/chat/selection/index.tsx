// The multiple-selection bar shown over the message list, and the forwarding it shares with the
// message menu.

export { SelectionBar } from "./SelectionBar";
export { forwardMessages, forwardWithPicker, forwardedContent } from "./forward";
