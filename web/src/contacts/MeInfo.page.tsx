// "个人信息": the round avatar (changed through the cropper), the name, "名字", the short number,
// "我的二维码" and "性别". Name and sex are kept only once the service accepted them.

import { Check } from "lucide-react";
import { useRef } from "react";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { consoleLogger } from "../lib/log";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { avatarUploadEnv, uploadAvatar } from "../services/upload/avatar_upload";
import { apiPath } from "../api/url";
import { showToast } from "../ui/toast";
import { pushAvatarCropperPage } from "../ui/avatar_editor/avatar_cropper_page";
import { inputEditPush } from "../ui/list_items/input_edit_push";
import { ListItem } from "../ui/list_items/ListItems";
import { RoutePage } from "../ui/route/RoutePage";
import type { RouteContext } from "../ui/route/route_page_model";
import { MeInfoVM } from "./me_info_vm";
import { meInfoPort } from "./ports.page";
import { NAME_MAX_LENGTH, Sex } from "./profile_rules";
import { QRCodeMy } from "./QRCodeMy.page";

const log = consoleLogger("【MeInfo】");

export function MeInfo({ onClose }: { onClose?: () => void }) {
  return (
    <RoutePage<undefined>
      title="个人信息"
      onClose={onClose}
      render={(page) => <MeInfoBody page={page} />}
    />
  );
}

function MeInfoBody({ page }: { page: RouteContext }) {
  const vm = useProviderListener(() => new MeInfoVM(meInfoPort()));
  const record = vm.record;
  const uid = record.uid ?? "";
  const fileInput = useRef<HTMLInputElement>(null);
  const appName = RUZoz.config.appName;

  const cropAndUpload = (file: File) =>
    pushAvatarCropperPage(page, file, {
      title: "更换头像",
      fileName: "profilePicture.png",
      upload: (png) =>
        uploadAvatar(
          avatarUploadEnv(
            () => RUZoz.apiClient.baseURL(),
            () => RUZoz.loginInfo.token ?? "",
          ),
          apiPath`users/${uid}/avatar`,
          png,
        ),
      failed: (text, error) => {
        if (error !== undefined) log.error("文件上传失败！->", error);
        showToast("error", error === undefined ? text : "文件上传失败");
      },
      done: () => RUZoz.shared.myUserAvatarChange(),
    });

  const editName = () =>
    inputEditPush(
      page,
      record.name ?? "",
      async (text) => {
        const saved = await vm.saveName(text);
        if (!saved.ok) showToast("error", saved.error);
      },
      "设置名字",
      NAME_MAX_LENGTH,
      false,
      false,
      "修改名字",
    );

  const chooseSex = () =>
    page.push(
      <SexChoice
        current={record.sex}
        onChoose={(sex) =>
          void vm.saveSex(sex).then((r) => {
            if (!r.ok) showToast("error", r.error);
            page.pop();
          })
        }
      />,
      { title: "性别" },
    );

  return (
    <div className="flex flex-col gap-3 py-4" data-testid="me-info">
      <div className="flex flex-col items-center gap-2">
        <button
          type="button"
          title="更换"
          aria-label="更换"
          onClick={() => fileInput.current?.click()}
          className="group relative rounded-full outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        >
          <VnAvatar
            channel={new Channel(uid, ChannelTypePerson)}
            style={{ width: 72, height: 72 }}
          />
          <span className="absolute inset-0 hidden items-center justify-center rounded-full bg-black/40 text-[12px] text-white group-hover:flex">
            更换
          </span>
        </button>
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            if (file) cropAndUpload(file);
          }}
        />
        <span className="text-[16px] font-medium text-[var(--vn-text)]" data-testid="me-info-name">
          {record.name}
        </span>
      </div>
      <div className="mx-3 overflow-hidden rounded-lg bg-[var(--vn-bg)]">
        <ListItem title="名字" subTitle={record.name} onClick={editName} />
        <div className="ml-3 border-t border-[var(--vn-border)]" />
        <ListItem title={`${appName}号`} subTitle={record.shortNo} />
        <div className="ml-3 border-t border-[var(--vn-border)]" />
        <ListItem
          title="我的二维码"
          onClick={() => page.push(<QRCodeMy disableHeader />, { title: "我的二维码" })}
        />
        <div className="ml-3 border-t border-[var(--vn-border)]" />
        <ListItem title="性别" subTitle={vm.sexText} onClick={chooseSex} />
      </div>
    </div>
  );
}

function SexChoice({ current, onChoose }: { current: number; onChoose(sex: number): void }) {
  const options = [
    { sex: Sex.Male, title: "男", on: current !== Sex.Female },
    { sex: Sex.Female, title: "女", on: current === Sex.Female },
  ];
  return (
    <div className="m-3 overflow-hidden rounded-lg bg-[var(--vn-bg)]">
      {options.map((o, i) => (
        <button
          key={o.title}
          type="button"
          role="menuitemradio"
          aria-checked={o.on}
          onClick={() => onChoose(o.sex)}
          className={`flex h-11 w-full items-center px-3 text-left text-sm text-[var(--vn-text)] outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)] ${i > 0 ? "border-t border-[var(--vn-border)]" : ""}`}
        >
          <span className="flex-1">{o.title}</span>
          {o.on && <Check size={16} className="text-[var(--vn-theme)]" />}
        </button>
      ))}
    </div>
  );
}
