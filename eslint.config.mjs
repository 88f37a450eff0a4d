// ESLint for all of cubewalk's JavaScript: the page's own scripts (web/), its checks and drivers
// (tests/web, proving/web), the figures (bench/) and the tools. The recommended rules, and three
// that catch faults that have bitten code like this: a name that hides another of the same name,
// an async function that awaits nothing (its caller may think it waits), and a promise executor
// that returns a value (which goes nowhere). Prettier formats the code at 100 columns but leaves
// comments and strings as written: max-len holds those to the same width.
import js from '@eslint/js';
import html from 'eslint-plugin-html';
import globals from 'globals';

export default [
  {ignores: ['build/', 'build-*/', 'obj-*/', 'node_modules/']},
  js.configs.recommended,
  {
    rules: {
      'no-shadow': 'error',
      'require-await': 'error',
      'no-promise-executor-return': 'error',
      'max-len': ['error', {code: 100}],
    },
  },
  // Node's modules: checks, drivers, figures, tools.
  {
    files: ['**/*.mjs'],
    languageOptions: {sourceType: 'module', globals: globals.node},
  },
  // The page's own scripts run as classic scripts in the browser, sharing the page's globals:
  // index.html's inline scripts declare Module, say and usage, which controls.js uses.
  {
    files: ['web/index.html'],
    plugins: {html},
    languageOptions: {sourceType: 'script', globals: globals.browser},
  },
  {
    files: ['web/controls.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {...globals.browser, Module: 'readonly', say: 'readonly', usage: 'readonly'},
    },
  },
  // The painter runs in the page and in a worker of its own; the page's WebGL back end calls the
  // function it leaves for the page.
  {
    files: ['web/painter.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.browser, ...globals.worker}},
    rules: {'no-unused-vars': ['error', {varsIgnorePattern: '^cubewalkPainterInPage$'}]},
  },
  {
    files: ['web/sw.js'],
    languageOptions: {sourceType: 'script', globals: globals.serviceworker},
  },
  // The toolkit and the WebGL back end are Emscripten libraries: the build puts their functions
  // into the program's script, where they reach each other and the runtime's by name; and each
  // function takes the parameters of the C function it stands for, used or not.
  {
    files: ['web/glut.js', 'web/webgl.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        mergeInto: 'readonly',
        LibraryManager: 'readonly',
        Module: 'readonly',
        CW: 'readonly',
        WebGL: 'readonly',
        cubewalkPainterInPage: 'readonly',
        addRunDependency: 'readonly',
        removeRunDependency: 'readonly',
        programEnd: 'readonly',
        getWasmTableEntry: 'readonly',
        runtimeKeepalivePush: 'readonly',
        HEAPF32: 'readonly',
        HEAP32: 'readonly',
        HEAPU32: 'readonly',
        UTF8ToString: 'readonly',
        ExitStatus: 'readonly',
        EXITSTATUS: 'writable',
        err: 'readonly',
      },
    },
    rules: {'no-unused-vars': ['error', {args: 'none'}]},
  },
  // The three.js peer is a browser module, bundled by esbuild.
  {
    files: ['bench/peer/**/*.js'],
    languageOptions: {sourceType: 'module', globals: globals.browser},
  },
];
