// "添加好友": the search by the application's number or phone number, and the own number with
// its QR card below.

import { QrCode, Search } from "lucide-react";
import { useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { showToast } from "../ui/toast";
import { Spinner } from "../ui/Spinner";
import { searchUser } from "./friend_add";
import { serviceError } from "./ports.page";
import { QRCodeMy } from "./QRCodeMy.page";
import { ScreenHeader } from "./ScreenHeader";

export function FriendAdd() {
  const [keyword, setKeyword] = useState("");
  const [searching, setSearching] = useState(false);
  const appName = RUZoz.config.appName;

  const search = async () => {
    setSearching(true);
    const found = await searchUser(
      keyword.trim(),
      (k) => RUZoz.apiClient.get("user/search", { param: { keyword: k } }),
      serviceError,
    );
    setSearching(false);
    if (!found) return;
    if (found.ok)
      RUZoz.shared.baseContext?.showUserInfo(found.value.uid, undefined, found.value.vercode);
    else showToast("error", found.error);
  };

  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg-secondary)]" data-testid="friend-add">
      <ScreenHeader title="添加好友" onBack={() => RUZoz.routeLeft.pop()} />
      <div className="px-3 py-2">
        <label className="flex h-9 items-center gap-2 rounded-md bg-[var(--vn-bg)] px-2">
          <Search size={15} className="shrink-0 text-[var(--vn-text-secondary)]" />
          <input
            value={keyword}
            autoFocus
            placeholder={`${appName}号/手机号`}
            aria-label={`${appName}号/手机号`}
            onChange={(e) => setKeyword(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void search();
            }}
            className="min-w-0 flex-1 bg-transparent text-[13px] text-[var(--vn-text)] outline-none placeholder:text-[var(--vn-text-secondary)]"
          />
          {searching && <Spinner size={16} />}
        </label>
      </div>
      <div className="flex items-center justify-center gap-1 py-3 text-[13px] text-[var(--vn-text-secondary)]">
        <span>
          我的{appName}号：{RUZoz.loginInfo.shortNo}
        </span>
        <button
          type="button"
          title="我的二维码"
          aria-label="我的二维码"
          onClick={() => RUZoz.routeLeft.push(<QRCodeMy />)}
          className="inline-flex h-6 w-6 items-center justify-center rounded text-[var(--vn-theme)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        >
          <QrCode size={16} />
        </button>
      </div>
    </div>
  );
}
