// hls.js ships one declaration file; its light build has the same interface minus features
// the live window does not use.
declare module "hls.js/light" {
  export * from "hls.js";
  export { default } from "hls.js";
}
