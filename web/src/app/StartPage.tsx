// A placeholder page per window until the real screens arrive.

const TITLES: Record<string, string> = {
  login: "登录",
  main: "Varnik",
  notify: "新消息",
  live: "直播",
};

export function StartPage({ label }: { label: string }) {
  return (
    <main
      data-window={label}
      className="flex h-screen items-center justify-center bg-white text-slate-800 select-none"
    >
      <h1 className="text-xl font-medium">{TITLES[label] ?? label}</h1>
    </main>
  );
}
