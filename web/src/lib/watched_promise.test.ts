import { watchPromise } from "./watched_promise";

describe("watchPromise", () => {
  it("tells a fulfilled value at once, and nothing before it or for a rejection", async () => {
    let resolve: (value: string) => void = () => {};
    const fulfilled = watchPromise(new Promise<string>((r) => (resolve = r)));
    expect(fulfilled.fulfilled()).toBeUndefined();
    resolve("q1");
    await fulfilled.promise;
    expect(fulfilled.fulfilled()).toEqual({ value: "q1" });

    const rejected = watchPromise(Promise.reject(new Error("down")));
    await expect(rejected.promise).rejects.toThrow("down");
    expect(rejected.fulfilled()).toBeUndefined();
  });
});
