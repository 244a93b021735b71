// Settings sections: each one's title, its rows in one rounded card with a divider between rows,
// and its subtitle under the card.

import { Fragment } from "react";
import type { ReactNode } from "react";

/** A row as the section registries build it. */
export interface SectionRow {
  readonly cell: (props: Record<string, unknown>) => ReactNode;
  readonly properties: Record<string, unknown>;
}

/** A titled group of rows; `sortRows` (when given) is the order to show. */
export interface SectionLike {
  readonly title?: string;
  readonly subtitle?: string;
  readonly rows: readonly SectionRow[];
  readonly sortRows?: readonly SectionRow[];
}

function RowView({ row }: { row: SectionRow }) {
  const props = Object.fromEntries(Object.entries(row.properties).filter(([k]) => k !== "key"));
  const Cell = row.cell;
  return <Cell {...props} />;
}

function rowsOf(section: SectionLike): readonly SectionRow[] {
  return typeof section.sortRows !== "undefined" ? section.sortRows : section.rows;
}

export function Sections({ sections }: { sections: readonly SectionLike[] }) {
  return (
    <div className="flex flex-col gap-3 px-3 py-3" data-testid="sections">
      {sections.map((section, i) => (
        <section key={i}>
          {section.title && (
            <h3 className="mb-1 px-3 text-xs text-[var(--vn-text-secondary)]">{section.title}</h3>
          )}
          <div className="overflow-hidden rounded-lg bg-[var(--vn-bg)]">
            {rowsOf(section).map((row, j) => (
              <Fragment key={String(row.properties.key ?? j)}>
                {j > 0 && <div className="ml-3 border-t border-[var(--vn-border)]" />}
                <RowView row={row} />
              </Fragment>
            ))}
          </div>
          {section.subtitle && (
            <p className="mt-1 px-3 text-xs leading-5 text-[var(--vn-text-secondary)]">
              {section.subtitle}
            </p>
          )}
        </section>
      ))}
    </div>
  );
}
