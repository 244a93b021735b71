// The message-setting byte of SEND, RECV and SUB.

const RECEIPT_ENABLED = 0x80;
const TOPIC = 0x08;
const STREAM_ON = 0x02;

export class Setting {
  receiptEnabled = false;
  topic = false;
  streamOn = false;

  static fromUint8(byte: number): Setting {
    const setting = new Setting();
    setting.receiptEnabled = (byte & RECEIPT_ENABLED) !== 0;
    setting.topic = (byte & TOPIC) !== 0;
    setting.streamOn = (byte & STREAM_ON) !== 0;
    return setting;
  }

  toUint8(): number {
    return (
      (this.receiptEnabled ? RECEIPT_ENABLED : 0) |
      (this.topic ? TOPIC : 0) |
      (this.streamOn ? STREAM_ON : 0)
    );
  }
}
