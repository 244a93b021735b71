// The application view of the login and main windows.

import { AppLayout } from "./AppLayout";

export function App() {
  return <AppLayout />;
}
