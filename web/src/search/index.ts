// Searching the chat records: the search page and what a click on a result does.

export { GlobalSearch, type GlobalSearchProps } from "./GlobalSearch";
export { useSearchClick } from "./use_search_click.page";
