// Imported first by the entry module: the loading dots and the error blocks are in place before
// any other module is evaluated.

import { installShellErrorHandlers, startLoadingDots } from "./page_shell";

installShellErrorHandlers();
startLoadingDots();
