// The live rooms as other folders see them: the lobby (the rooms module registers it).

export { RoomsLobby } from "./lobby/RoomsLobby";
