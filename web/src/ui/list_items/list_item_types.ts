// The looks of a settings button row.

export const ListItemButtonType = { default: 0, warn: 1 } as const;
