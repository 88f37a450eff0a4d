// html-validate for the page (web/index.html) and the peer's: the recommended rules, but for two
// that ask for a spelling Prettier, which formats the HTML, writes otherwise (a lower-case doctype
// and void elements closed with "/>"): both are valid HTML.
export default {
  extends: ['html-validate:recommended'],
  rules: {
    'doctype-style': 'off',
    'void-style': 'off',
  },
};
