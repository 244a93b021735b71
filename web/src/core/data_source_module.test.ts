// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { RUZoz } from "./ruzoz";
import { REDAD } from "../im/client";
import { dataLayer, DataSourceModule } from "./data_source_module";

describe("DataSourceModule", () => {
  it("fills the provider, installs the data sources and hands the sync layer to the session", () => {
    const module = new DataSourceModule();
    expect(module.id()).toBe("DataSource");
    module.init();
    const provider = REDAD.shared().config.provider;
    expect(provider.channelInfoCallback).toBeDefined();
    expect(provider.messageUploadTaskCallback).toBeDefined();
    expect(RUZoz.dataSource.commonDataSource).toBe(dataLayer().commonDataSource);
    expect(RUZoz.dataSource.channelDataSource).toBe(dataLayer().channelDataSource);
    RUZoz.session.startSync();
    expect(dataLayer().syncManager.isInitialized).toBe(true);
    RUZoz.session.stopSync();
    expect(dataLayer().syncManager.isInitialized).toBe(false);
  });
});
