// Characters that the prohibited-word filter steps over: they never break a match and are
// never masked. Looked up in a table indexed by UTF-16 code unit.

const NOISE_TEXT =
  " \t\r\n" +
  "~!@#$%^&*()_+-=【】、{}|;':" +
  '"' +
  "，。、《》？" +
  "αβγδεζηθικλμνξοπρστυφχψω" +
  "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ" +
  "。，、；：？！…—·ˉ¨‘’“”々～‖∶＂＇｀｜〃〔〕〈〉《》「」『』．〖〗【】（）［］｛｝" +
  "ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩⅪⅫ⒈⒉⒊⒋⒌⒍⒎⒏⒐⒑⒒⒓⒔⒕⒖⒗⒘⒙⒚⒛㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩①②③④⑤⑥⑦⑧⑨⑩⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽⑾⑿⒀⒁⒂⒃⒄⒅⒆⒇" +
  "≈≡≠＝≤≥＜＞≮≯∷±＋－×÷／∫∮∝∞∧∨∑∏∪∩∈∵∴⊥∥∠⌒⊙≌∽√§№☆★○●◎◇◆□℃‰€■△▲※→←↑↓〓¤°＃＆＠＼︿＿￣―♂♀" +
  "┌┍┎┐┑┒┓─┄┈├┝┞┟┠┡┢┣│┆┊┬┭┮┯┰┱┲┳┼┽┾┿╀╁╂╃└┕┖┗┘┙┚┛━┅┉┤┥┦┧┨┩┪┫┃┇┋┴┵┶┷┸┹┺┻╋╊╉╈╇╆╅╄";

const table = new Uint8Array(0x10000);
for (let i = 0; i < NOISE_TEXT.length; i++) table[NOISE_TEXT.charCodeAt(i)] = 1;

/** Whether the UTF-16 code unit is a noise character. */
export function isNoise(code: number): boolean {
  return table[code] === 1;
}
