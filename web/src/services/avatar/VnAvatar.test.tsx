// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { AVATAR_PLACEHOLDER, AvatarCache } from "./avatar_cache";
import { VnAvatar } from "./VnAvatar";

const listeners: ((c: Channel) => void)[] = [];
const download = vi.fn(
  async (id: string, type: number, _url: string, _token: string | null, _force: boolean) =>
    `/data/avatars/${id}_${type}.jpg`,
);
let tag = "";

const cache = new AvatarCache(
  {
    avatarTag: () => tag,
    remoteAvatarURL: (c) => `http://chat.test/v1/users/${c.channelID}/avatar`,
    token: () => undefined,
    watchChannelInfo: (l) => {
      listeners.push(l);
      return () => listeners.splice(listeners.indexOf(l), 1);
    },
  },
  {
    download,
    convertFileSrc: (p) => "varnik-file://localhost/" + encodeURIComponent(p),
  },
);

afterEach(() => {
  download.mockClear();
  cache.clearAvatarMemoryCache();
});

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe("VnAvatar", () => {
  it("an explicit src is shown with its random part and never downloads", async () => {
    const { container } = render(<VnAvatar cache={cache} src="http://x/a.png" random={3} />);
    await flush();
    expect(container.querySelector("img")?.getAttribute("src")).toBe("http://x/a.png#3");
    expect(download).not.toHaveBeenCalled();
  });

  it("twenty avatars of one user share one download and show the local file", async () => {
    const { container } = render(
      <>
        {Array.from({ length: 20 }, (_, i) => (
          <VnAvatar cache={cache} key={i} channel={new Channel("u1", 1)} />
        ))}
      </>,
    );
    expect(container.querySelector("img")?.getAttribute("src")).toBe(AVATAR_PLACEHOLDER);
    await flush();
    expect(download).toHaveBeenCalledTimes(1);
    const srcs = [...container.querySelectorAll("img")].map((img) => img.getAttribute("src"));
    expect(new Set(srcs)).toEqual(
      new Set(["varnik-file://localhost/%2Fdata%2Favatars%2Fu1_1.jpg"]),
    );
  });

  it("a channel announcement with a new tag re-resolves with force", async () => {
    const channel = new Channel("u2", 1);
    const { container } = render(<VnAvatar cache={cache} channel={channel} />);
    await flush();
    tag = "t9";
    listeners.forEach((l) => l(new Channel("u2", 1)));
    await flush();
    expect(download.mock.calls[1]?.[4]).toBe(true);
    expect(container.querySelector("img")?.getAttribute("src")).toMatch(/\?v=t9$/);
    tag = "";
  });

  it("a load error shows the grey circle", async () => {
    const { container } = render(<VnAvatar cache={cache} src="http://x/broken.png" />);
    const img = container.querySelector("img");
    await act(async () => {
      img?.dispatchEvent(new Event("error"));
    });
    expect(container.querySelector("img")?.getAttribute("src")).toBe(AVATAR_PLACEHOLDER);
  });
});
