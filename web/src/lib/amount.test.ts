import { describe, expect, it } from "vitest";
import {
  amountOf,
  amountText,
  formatAmount,
  readAmount,
  signedAmountText,
  sumAmounts,
} from "./amount";

describe("amounts", () => {
  it.each([
    [12.5, "12.50"],
    ["12.5", "12.50"],
    [" 1234.565 ", "1234.57"],
    ["-0.005", "-0.01"],
    ["-0.004", "0.00"],
    ["1e3", "1000.00"],
    [12n, "12.00"],
    ["12345678901234567.89", "12345678901234567.89"],
    ["abc", "0.00"],
    ["", "0.00"],
    [Number.NaN, "0.00"],
    [Number.POSITIVE_INFINITY, "0.00"],
    [undefined, "0.00"],
    [null, "0.00"],
    [{ amount: 1 }, "0.00"],
  ])("%s reads as %s", (value, text) => expect(amountText(value)).toBe(text));

  it.each([
    ["1234567.305", {}, "1234567.31"],
    ["1234567.305", { grouped: true }, "1,234,567.31"],
    ["-1234567", { grouped: true }, "-1,234,567.00"],
    ["123", { grouped: true }, "123.00"],
    ["12.345", { atLeast: true }, "12.345"],
    ["12.3", { atLeast: true }, "12.30"],
    ["-0.001", { grouped: true }, "0.00"],
    ["12345678901234567.89", { grouped: true }, "12,345,678,901,234,567.89"],
  ])("%s formatted %j is %s", (value, format, text) =>
    expect(formatAmount(readAmount(value), format)).toBe(text),
  );

  it.each([null, undefined, "", "abc", Number.NaN, {}, "1e999999", "1e-999999", 10n ** 100n])(
    "%s is no amount",
    (value) => expect(amountOf(value)).toBeUndefined(),
  );

  // a number reads as its decimal text does, within the same bound of 10^64 either way
  it.each([
    [1e64, "1e64", "1e+64"],
    [-1e64, "-1e64", "-1e+64"],
    [1e-64, "1e-64", "1e-64"],
    [1e65, "1e65", undefined],
    [1e300, "1e300", undefined],
    [-1e300, "-1e300", undefined],
    [1e-300, "1e-300", undefined],
    [0, "0", "0"],
  ])("the number %s reads as the text %s: %s", (number, text, read) => {
    expect(amountOf(number)?.toString()).toBe(read);
    expect(amountOf(text)?.toString()).toBe(read);
  });

  it("sums exactly, numbers and texts alike", () => {
    // doubles: 0.1 + 0.2 is 0.30000000000000004, 10.1 + 20.2 is 30.299999999999997
    expect(sumAmounts([0.1, "0.2"]).toFixed()).toBe("0.3");
    expect(sumAmounts([10.1, 20.2, readAmount("0.05"), "x"]).toFixed()).toBe("30.35");
  });

  it.each([
    [0.3, "+0.30"],
    [-2, "-2.00"],
    [0, "0.00"],
    [0.001, "0.00"],
  ])("%j signed is %s", (value, text) => expect(signedAmountText(value)).toBe(text));
});
