// The user page as the base context draws it.

import type { UserPageRenderer } from "../pickers";
import { UserInfo } from "./UserInfo";

export const renderUserPage: UserPageRenderer = (props) => <UserInfo {...props} />;
