// The screens the page is tried on, as puppeteer's viewports: a phone held upright and turned
// (412 by 915 CSS pixels at devicePixelRatio 2.625, with touch), and a desktop browser's window.
export const kPortrait = {
  width: 412,
  height: 915,
  deviceScaleFactor: 2.625,
  isMobile: true,
  hasTouch: true,
  isLandscape: false,
};
export const kLandscape = {...kPortrait, width: 915, height: 412, isLandscape: true};
export const kDesktop = {width: 1024, height: 768, deviceScaleFactor: 1};
