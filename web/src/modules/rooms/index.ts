export { RoomsModule, roomsTabShown, SHOW_ROOMS_TAB } from "./rooms_module";
