// The application module of every window's page.

import "./core/shell_boot";
import "./index.css";
import { boot } from "./app/boot";

const root = document.getElementById("root");
if (root) void boot(root);
