// Buttons of the kit: a text button and a round icon button, each with hover and visible
// keyboard focus.

import { Button as BaseButton } from "@base-ui/react/button";
import type { ComponentProps, ReactNode } from "react";

const focusRing =
  "outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1";

type BaseProps = Omit<ComponentProps<typeof BaseButton>, "className">;

export function Button({
  variant = "primary",
  className = "",
  ...props
}: BaseProps & { variant?: "primary" | "plain"; className?: string }) {
  const look =
    variant === "primary"
      ? "bg-[var(--vn-theme)] text-white hover:brightness-110 active:brightness-95"
      : "bg-transparent text-[var(--vn-text)] hover:bg-[var(--vn-hover)]";
  return (
    <BaseButton
      {...props}
      className={`inline-flex h-8 items-center justify-center gap-1 rounded-md px-4 text-sm font-medium transition ${look} ${focusRing} disabled:opacity-50 ${className}`}
    />
  );
}

export function IconButton({
  title,
  children,
  className = "",
  ...props
}: BaseProps & { title: string; children: ReactNode; className?: string }) {
  return (
    <BaseButton
      {...props}
      title={title}
      aria-label={title}
      className={`inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] ${focusRing} ${className}`}
    >
      {children}
    </BaseButton>
  );
}
