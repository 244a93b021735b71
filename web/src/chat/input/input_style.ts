// The look of the mention box: it grows from 53 px to 180 px and then scrolls; the suggestion
// list is at least 420 px wide and at most 220 px high.

const font = { fontSize: 14, lineHeight: "20px", fontFamily: "var(--vn-font)" };

export const mentionInputStyle = {
  control: { ...font, minHeight: 53 },
  "&multiLine": {
    control: { minHeight: 53 },
    highlighter: {
      padding: "8px 10px",
      maxHeight: 180,
      overflow: "hidden",
      border: "1px solid transparent",
    },
    input: {
      padding: "8px 10px",
      maxHeight: 180,
      overflowY: "auto" as const,
      border: "1px solid var(--vn-border)",
      borderRadius: 6,
      outline: "none",
      color: "var(--vn-text)",
      background: "var(--vn-bg)",
    },
  },
  suggestions: {
    backgroundColor: "transparent",
    list: {
      minWidth: 420,
      maxHeight: 220,
      overflowY: "auto" as const,
      backgroundColor: "var(--vn-bg)",
      border: "1px solid var(--vn-border)",
      borderRadius: 6,
      boxShadow: "0 4px 16px rgba(0,0,0,0.12)",
    },
    item: { "&focused": { backgroundColor: "var(--vn-hover)" } },
  },
};

export const mentionStyle = {
  backgroundColor: "color-mix(in srgb, var(--vn-theme) 22%, transparent)",
  borderRadius: 3,
};

/** The placeholder's box: the mention box's size and frame, empty. */
export const placeholderBoxStyle = {
  ...font,
  boxSizing: "border-box" as const,
  minHeight: 53,
  padding: "8px 10px",
  border: "1px solid var(--vn-border)",
  borderRadius: 6,
  background: "var(--vn-bg)",
  color: "var(--vn-text-secondary)",
  opacity: 0.7,
};

/** The square icon buttons of the chat toolbar. */
export const toolbarButtonLook =
  "inline-flex h-7 w-7 items-center justify-center rounded-md text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none";
