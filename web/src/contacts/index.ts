// The contacts feature: the contacts screen and the screens behind its header rows, the
// add-friend search, the group-creation dialog, the user page and the own profile.

export { ContactsList } from "./ContactsList.page";
export { ContactsListManager } from "./contacts_list_vm";
export { NewFriend } from "./NewFriend.page";
export { FriendAdd } from "./FriendAdd.page";
export { Blacklist } from "./Blacklist.page";
export { GroupSave } from "./GroupSave.page";
export { UserInfo } from "./UserInfo.page";
export { renderUserPage } from "./user_page";
export { MeInfo } from "./MeInfo.page";
export { QRCodeMy } from "./QRCodeMy.page";
export { AddMembersTile } from "./organizational";
export { openGroupCreation } from "./open_group_creation";
export type { ContactsHeaderItem } from "./header_rows";
