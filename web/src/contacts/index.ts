// The contacts feature: the contacts screen and the screens behind its header rows, the
// add-friend search, the group-creation dialog, the user page and the own profile.

export { ContactsList } from "./ContactsList";
export { ContactsListManager } from "./contacts_list_vm";
export { NewFriend } from "./NewFriend";
export { FriendAdd } from "./FriendAdd";
export { Blacklist } from "./Blacklist";
export { GroupSave } from "./GroupSave";
export { UserInfo } from "./UserInfo";
export { renderUserPage } from "./user_page";
export { MeInfo } from "./MeInfo";
export { QRCodeMy } from "./QRCodeMy";
export { AddMembersTile } from "./organizational";
export { openGroupCreation } from "./open_group_creation";
export type { ContactsHeaderItem } from "./header_rows";
