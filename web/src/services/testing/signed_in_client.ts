// An IM client signed in over a store and the scripted service, with the data layer's
// providers installed as a sign-in installs them: the list and channel tests' one setup.

import { REDAD } from "../../im/client";
import { clientPort } from "../../im/page_port";
import { silentLogger } from "../../lib/log";
import { Convert } from "../convert/convert";
import type { AppPort } from "../datasource/app_port";
import {
  ConversationProvider,
  type ConversationProviderDeps,
} from "../datasource/conversation_provider";
import { ProviderCallbacks, type ProviderCallbackDeps } from "../datasource/provider_callbacks";
import type { FakeRest } from "./fake_rest";

export function signedInClient(deps: {
  rest: FakeRest;
  store: ConversationProviderDeps["cache"] & ProviderCallbackDeps["store"];
  app: AppPort;
}) {
  const { rest, store, app } = deps;
  const client = new REDAD((config) => {
    config.logger = silentLogger;
    config.uid = "me";
  });
  const im = clientPort(() => client);
  const convert = new Convert(im);
  const conversations = new ConversationProvider({
    rest,
    direct: rest.direct(),
    cache: store,
    im,
    convert,
    persistMessage: async () => {},
    logger: silentLogger,
  });
  const callbacks = new ProviderCallbacks({
    rest,
    store,
    im,
    app,
    convert,
    conversations,
    uploadTask: () => undefined,
    logger: silentLogger,
  });
  callbacks.install(client.config.provider);
  conversations.followDroppedConversations();
  return { client, conversations, callbacks };
}
