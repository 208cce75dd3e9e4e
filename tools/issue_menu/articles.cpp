// The articles of the sample issue: short texts of our own about each title of the menu.
#include <cstdio>

#include "issue_menu.h"

namespace issue_menu {

namespace {

// Pairs a letter, held as a string because it takes two bytes in UTF-8, with the one byte that
// replaces it in the output.
struct Letter {
  const char* utf8;
  char cp437;
};

// Code page 437 has no ő or ű, so they share the bytes of ö and ü, and no Á, Í, Ó or Ú, which
// become plain capitals. The mapping therefore can't be reversed. No entry is the start of
// another, so the order of the rows doesn't affect the result.
constexpr Letter kLetters[] = {
    {"á", '\xA0'}, {"é", '\x82'}, {"í", '\xA1'}, {"ó", '\xA2'}, {"ö", '\x94'}, {"ő", '\x94'},
    {"ú", '\xA3'}, {"ü", '\x81'}, {"ű", '\x81'}, {"Á", 'A'},    {"É", '\x90'}, {"Í", 'I'},
    {"Ó", 'O'},    {"Ö", '\x99'}, {"Ő", '\x99'}, {"Ú", 'U'},    {"Ü", '\x9A'}, {"Ű", '\x9A'},
};

// A null text marks the one article whose words are built at run time; articles() puts
// contact_list() in its place.
struct ArticleText {
  const char* file;
  const char* text;  // UTF-8, lines ended by \n
};

// The order here is only the order in which articles() returns the texts and main() writes them.
// The tests fix the number of entries at 32 and look up the click table's file names among them.
// They also need one text holding both a tab and a BEL, which is why 38.exe contains \t and \a.
const ArticleText kArticles[] = {
    {"11.exe",
     "BEVEZETŐ\n\n"
     "Üdvözlünk a VORKAL NEWS negyedik számában! Ez a szám nyáron készült, a vakáció első hetében, amikor a gépterem "
     "végre a miénk volt egész nap, és senki sem zavart minket a monitorok előtt.\n\n"
     "A menüben az egérrel válassz: a bal gomb kiválasztja a cikket, a jobb gomb megállítja a gépelést, "
     "és a cikk végén a jobb gomb visz vissza a menübe.\n\n"
     "Jó szórakozást!\n"},
    {"12.exe",
     "IMPRESSZUM\n\n"
     "Kiadja: a VORKAL csapat\n"
     "Szerkesztő: Vop\n"
     "Rovatvezetők: Fennox, Q.Z., X.V.\n"
     "Programok: a csapat közös munkája\n"
     "Megjelenik: amikor elkészül.\n"},
    {"13.exe", nullptr},  // the contact list, built below: longer than a 50-line screen
    {"14.exe",
     "PÁLYÁZAT\n\n"
     "Pályázatot hirdetünk a legjobb VGA képre. Küldd be a képed egy lemezen,\n"
     "a legjobb három bekerül a következő számba. A határidő augusztus vége.\n"},
    {"15.exe",
     "CSEREAJÁNLAT\n\n"
     "Cserélnék programokat, zenéket és képeket. Listát küldök, ha kérsz.\n"
     "Írj a szerkesztőség címére, a borítékra írd rá: CSERE.\n"},
    {"16.exe",
     "KERESEM...\n\n"
     "Keresem a régi demók lemezeit, amelyek a tavalyi találkozón készültek.\n"
     "Aki tud róluk, szóljon!\n"},
    {"17.exe",
     "PUBLIKÁLJ!!!\n\n"
     "Írtál egy cikket, egy programot vagy egy verset? Küldd el nekünk, és itt\n"
     "olvashatja mindenki a következő számban.\n"},
    {"18.exe",
     "CSERETÁRS KELL!\n\n"
     "Megbízható cseretársat keresek, aki rendszeresen küld új programokat.\n"
     "Válaszolok minden levélre.\n"},
    {"19.exe",
     "EZ-AZ ELADÓ!\n\n"
     "Eladó egy használt egér, két joystick és egy doboz lemez.\n"
     "Az ár megegyezés szerint.\n"},
    {"27.exe",
     "SZAVAZZATOK!\n\n"
     "Szavazz a kedvenc rovatodra! A legtöbb szavazatot kapó rovat\n"
     "a következő számban kétszer olyan hosszú lesz.\n"},
    {"37.exe",
     "FONTOS!! /Q.Z./\n\n"
     "A lemezt ne írd felül! Másold le, és a másolattal dolgozz.\n"
     "A fájlok nevei .exe-re végződnek, de szövegek: ne indítsd el őket.\n"},
    {"30.exe",
     "MUTÁCIÓK\n\n"
     "A vírusok is változnak: egy-egy ismert vírusnak sok változata kering,\n"
     "amelyek csak néhány bájtban térnek el egymástól.\n"},
    {"35.exe",
     "VÍRUSNAPTÁR\n\n"
     "Péntek 13: légy óvatos, és előtte készíts mentést a lemezeidről.\n"
     "A naptár a gyakori dátumokat gyűjti össze.\n"},
    {"36.exe",
     "VÍRUSÍRÁS\n\n"
     "Ne írj vírust! Ez a cikk azt mutatja be, miért árt mindenkinek,\n"
     "és hogyan véded meg a gépedet.\n"},
    {"33.exe",
     "TIKKASZTÁS /FENNOX/\n\n"
     "A nyári hőségben a gép is tikkad: a ventilátor pörög, a monitor zümmög.\n"
     "Fennox tanácsai a hűtéshez.\n"},
    {"34.exe",
     "ZSIBBASZTÁS /Q.Z./\n\n"
     "Egész éjjel a gép előtt? Q.Z. elmeséli, mi történik az emberrel\n"
     "a harmadik kávé után.\n"},
    {"38.exe",
     "VICCEK /X.V./\n\n"
     "Miért ül a programozó a sötétben?\tMert a lámpa is bugos.\n"
     "\a\n"
     "Hány programozó kell egy villanykörte cseréjéhez? Egy sem: az hardver.\n"},
    {"43.exe",
     "JOKES /VOP/\n\n"
     "Our jokes in English, for the friends abroad.\n"
     "Why did the disk go to the doctor? It had a bad sector.\n"},
    {"20.exe",
     "PKZIP LEÍRÁS\n\n"
     "A tömörítő használata röviden: a program neve után a célfájl,\n"
     "majd a tömörítendő fájlok jönnek. A súgót a kapcsoló nélkül kapod meg.\n"},
    {"21.exe",
     "PKUNZIP LEÍRÁS\n\n"
     "A kicsomagoló a tömörített fájlt bontja ki az aktuális könyvtárba.\n"},
    {"22.exe",
     "SCREAM TRACKER\n\n"
     "Zeneszerkesztő négy csatornával. A cikk a mintákról és a sávokról szól.\n"},
    {"26.exe",
     "GUNSHIP 2000\n\n"
     "Helikopteres szimulátor: a billentyűzet kiosztása és néhány tipp.\n"},
    {"29.exe",
     "FACE OFF\n\n"
     "Jégkorong a képernyőn. Két játékos egy gépen, egy joystick és a billentyűzet.\n"},
    {"23.exe",
     "APLHA WAVES\n\n"
     "Térbeli ugráló játék, nyugodt zenével. A szintek leírása.\n"},
    {"24.exe",
     "OH NO MORE...\n\n"
     "A kis zöld hajú lények visszatértek: új pályák, régi gondok.\n"},
    {"25.exe",
     "GOBLIIINS\n\n"
     "Három manó, egy beteg király és sok fejtörő. Végigjátszás az első pályákhoz.\n"},
    {"28.exe",
     "TOP LISTA - BEVEZETŐ\n\n"
     "A toplisták az olvasók szavazatai alapján készülnek.\n"},
    {"31.exe",
     "BIBO TOP\n\n"
     "1. A hónap játéka\n2. A hónap demója\n3. A hónap zenéje\n"},
    {"44.exe",
     "ABSZOLÚT!\n\n"
     "Minden idők legjobb programjai, egy listán.\n"},
    {"32.exe",
     "UJDONSÁGOK /VOP/\n\n"
     "Új programok a piacon, ahogy Vop látja őket.\n"},
    {"45.exe",
     "UJDONSÁGOK /FENNOX/\n\n"
     "Fennox is összegyűjtötte a hónap újdonságait.\n"},
    {"42.exe",
     "HOTSÁGOK\n\n"
     "A legforróbb hírek a szerkesztőség asztaláról.\n"},
};

// Returns UTF-8 with bare \n like the table's texts, so dos_text() can treat both alike. Four line
// ends in the heading, 60 entries and two more at the close make 66 lines, above the 50 that the
// test asks one article to exceed.
std::string contact_list() {
  std::string text = "CONTACT LIST\n\nAkikkel levelezünk (a neveket a levelek aljáról vettük):\n\n";
  for (int i = 1; i <= 60; ++i) {
    char line[64];
    // Each entry takes 44 bytes, the accented letters counting two each, so it fits the 64-byte
    // buffer with its ending zero. A longer wording would be cut by snprintf and lose its \n
    // first, joining two entries.
    std::snprintf(line, sizeof line, "%2d. Olvasó %02d  -  Postafiók %d, Budapest\n", i, i, 100 + i);
    text += line;
  }
  text += "\nVége a listának.\n";
  return text;
}

// Letters are converted first, then line ends, then the end mark is added: "ó\n" becomes the bytes
// A2 0D 0A 1A. The input must use bare \n, since an existing \r would be kept and doubled. An
// empty text still yields the end mark, so no article is an empty file.
std::string dos_text(const std::string& utf8) {
  std::string out;
  for (char c : to_cp437(utf8)) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  out += '\x1A';  // the end mark that DOS editors write
  return out;
}

}  // namespace

// Walks the input once, at each position trying the letters of the table and otherwise copying a
// single byte. The result has one byte for each letter of the table, which the drawing code relies
// on when it measures and places text by size().
std::string to_cp437(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const Letter& l : kLetters) {
      size_t n = std::char_traits<char>::length(l.utf8);
      // compare() shortens the range at the end of the string, so a letter cut off after its first
      // byte simply doesn't match and nothing is read past the end.
      if (utf8.compare(i, n, l.utf8) == 0) {
        out += l.cp437;
        // Skips the whole UTF-8 sequence, two bytes for these letters, so its second byte isn't
        // looked at again as a character of its own.
        i += n;
        found = true;
        break;
      }
    }
    // ASCII passes unchanged through here, but so does a letter that the table lacks, as its
    // separate UTF-8 bytes. A text that uses a new accented letter therefore needs a new row in
    // kLetters.
    if (!found) out += utf8[i++];
  }
  return out;
}

// The file pointers refer to string literals, so they stay valid after the list is gone; the bytes
// belong to each Article.
std::vector<Article> articles() {
  std::vector<Article> list;
  for (const ArticleText& a : kArticles) list.push_back({a.file, dos_text(a.text ? a.text : contact_list())});
  return list;
}

}  // namespace issue_menu
