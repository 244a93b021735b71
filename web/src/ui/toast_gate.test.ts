import { toastGate } from "./toast_gate";

function gate() {
  const shown: string[] = [];
  const loads = vi.fn();
  return { shown, loads, gate: toastGate<string>((toast) => shown.push(toast)) };
}

describe("toastGate", () => {
  it("shows a toast at once while no lazy layer is on the page", () => {
    const { gate: g, shown } = gate();
    g.raise("saved");
    expect(shown).toEqual(["saved"]);
  });

  it("loads the layer at the first toast and shows the toasts that waited, in order", () => {
    const { gate: g, shown, loads } = gate();
    g.expectLayer(loads);
    expect(loads).not.toHaveBeenCalled();
    g.raise("first");
    g.raise("second");
    expect(loads).toHaveBeenCalledTimes(1);
    expect(shown).toEqual([]);
    g.open();
    g.raise("third");
    expect(shown).toEqual(["first", "second", "third"]);
  });

  it("loads the layer at once when it is placed after a toast began to wait", () => {
    const { gate: g, shown } = gate();
    g.expectLayer(() => {});
    g.raise("held");
    const reload = vi.fn();
    g.expectLayer(reload);
    expect(reload).toHaveBeenCalledTimes(1);
    g.open();
    expect(shown).toEqual(["held"]);
  });

  it("gives the waiting toasts to the list when the layer is removed before it listened", () => {
    const { gate: g, shown, loads } = gate();
    const remove = g.expectLayer(loads);
    g.raise("waiting");
    remove();
    expect(shown).toEqual(["waiting"]);
    g.raise("after");
    expect(shown).toEqual(["waiting", "after"]);
  });
});
