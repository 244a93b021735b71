import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";

// A loaded machine (CI on two cores, or a parallel build beside the tests) can take longer than
// the library's one second to render a component test's answer; the wait still ends at the
// first match, so a passing test is no slower.
configure({ asyncUtilTimeout: 5000 });
