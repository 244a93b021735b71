// The user picker: the alphabetical index list over the given users, with check boxes unless a
// single choice is wanted (then a click reports that user at once).

import { IndexTable } from "../ui/index_table/IndexTable";
import type { IndexTableItem } from "../ui/index_table/index_table";

export interface UserSelectProps {
  users: IndexTableItem[];
  onSelect?(items: IndexTableItem[]): void;
  disableSelectList?: string[];
  cantMulit?: boolean;
}

export function UserSelect({ users, onSelect, disableSelectList, cantMulit }: UserSelectProps) {
  return (
    <IndexTable
      items={users}
      canSelect={!cantMulit}
      disableSelectList={disableSelectList}
      onSelect={onSelect}
    />
  );
}
