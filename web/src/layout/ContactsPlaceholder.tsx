// The contacts tab before the contacts module gives its list.

import { VnNavMainHeader } from "./VnNavMainHeader";

export function ContactsPlaceholder() {
  return (
    <div className="flex h-full flex-col">
      <VnNavMainHeader title="通讯录" />
      <div className="flex flex-1 items-center justify-center text-[13px] text-[var(--vn-text-secondary)]">
        暂无联系人
      </div>
    </div>
  );
}
