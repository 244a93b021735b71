import { describe, expect, it, vi } from "vitest";
import { FakeWrap, image, msg } from "./testing/fake_deps";
import { queueMissingImages } from "./thumb_preload";

function deps() {
  return {
    downloads: { enqueue: vi.fn() },
    imageURL: (path: string) => `https://chat.example/${path}`,
    token: () => "tok",
    sync: { onEvent: vi.fn(), notifyImageDone: vi.fn() },
  };
}

describe("queueMissingImages", () => {
  it.each([
    ["queues an image without local files", {}, true],
    ["leaves an image with its file", { localPath: "/f.png" }, false],
    ["leaves an image with its thumbnail", { thumbPath: "/t.jpg" }, false],
  ])("%s", (_case, paths, queued) => {
    const d = deps();
    const wrap = Object.assign(new FakeWrap(image(2)), paths);
    queueMissingImages([wrap], "1_c1", d);
    expect(d.downloads.enqueue).toHaveBeenCalledTimes(queued ? 1 : 0);
  });

  it("leaves texts and images without an address or id, and reports an arrival by id", () => {
    const d = deps();
    const noUrl = new FakeWrap(image(3, ""));
    const noId = new FakeWrap(image(4));
    noId.message.messageID = "";
    noId.message.clientMsgNo = "";
    queueMissingImages(
      [new FakeWrap(msg({ seq: 1 })), noUrl, noId, new FakeWrap(image(5))],
      "1_c1",
      d,
    );
    expect(d.downloads.enqueue).toHaveBeenCalledTimes(1);
    const job = d.downloads.enqueue.mock.calls[0]?.[0] as {
      url: string;
      priority: boolean;
      onDone: (paths: { local_path: string; thumb_path: string }) => void;
    };
    expect(job).toMatchObject({
      url: "https://chat.example/img/5.png",
      priority: false,
      token: "tok",
    });
    job.onDone({ local_path: "/l.png", thumb_path: "/t.jpg" });
    expect(d.sync.notifyImageDone).toHaveBeenCalledWith("1_c1", "id5", "/l.png", "/t.jpg");
  });
});
