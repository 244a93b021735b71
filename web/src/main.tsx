import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { StartPage } from "./app/StartPage";
import { showWhenLoaded } from "./app/start";
import { windowLabel } from "./native";
import "./index.css";

const label = windowLabel();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <StartPage label={label} />
    </StrictMode>,
  );
}
showWhenLoaded(label).catch((error: unknown) => console.error("【Varnik】显示窗口失败", error));
