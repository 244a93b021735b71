// The user page as the base context draws it.

import type { UserPageRenderer } from "../core/base_context";
import { UserInfo } from "./UserInfo.page";

export const renderUserPage: UserPageRenderer = (props) => <UserInfo {...props} />;
