export { SHOW_WALLET_TAB, WalletModule } from "./wallet_module";
