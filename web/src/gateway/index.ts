// The local gateway as the page sees it: the bridge that serves the gateway's requests and
// publishes the user's events, and the settings dialog.

export { initGatewayBridge } from "./bridge.page";
export { messageText } from "./message_payload";
export { base64ToBytes, loadImageDimensions } from "./image_send";
export { GatewaySettingsDialog } from "./settings/GatewaySettingsDialog";
