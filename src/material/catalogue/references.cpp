// The reference table and the table of data still to come.
//
// Bibliographic rule: a row names the real publication only where the data it
// backs make that publication certain; otherwise the citation says what the
// cited work measured, under its key's names and year, and the title, DOI or
// URL that is not known for certain stays empty.
#include "material/catalogue/references.hpp"

#include <array>

#include "panic.hpp"

namespace quarnelite::material::catalogue {
namespace {

// Each row becomes a Reference in references(), field by field in this order. The brace order of
// the rows below, this struct and Reference must stay in step, or citations and titles would swap.
struct Row {
  // Matched byte for byte against the requested key, taking the first hit, so a second row with
  // the same key would never be returned.
  const char* key;
  const char* citation;
  // Unknown values are written as empty literals in every row shown, as are doi and url. That
  // keeps each field a valid C string when references() copies it into a std::string.
  const char* title;
  const char* doi;
  const char* url;
};

// key, citation, title, DOI, URL.
constexpr std::array<Row, 41> reference_table = {{
    {"tesmor-1980", "H. H. Li, J. Phys. Chem. Ref. Data 9, 561–658 (1980)",
     "Refractive index of silicon and germanium and its wavelength and temperature derivatives", "10.1063/1.555624",
     ""},
    {"brenvaud-1965", "I. H. Malitson, J. Opt. Soc. Am. 55, 1205–1209 (1965)",
     "Interspecimen comparison of the refractive index of fused silica", "10.1364/JOSA.55.001205", ""},
    {"quodane-salvine-2006", "D. B. Leviton, B. J. Frey, Proc. SPIE 6273, 62732K (2006)",
     "Temperature-dependent absolute refractive index measurements of synthetic fused silica", "",
     "https://arxiv.org/abs/0805.0091"},
    {"dormaze-2015", "K. Luke, Y. Okawachi, M. R. E. Lamont, A. L. Gaeta, M. Lipson, Opt. Lett. 40, 4823–4826 (2015)",
     "Broadband mid-infrared frequency comb generation in a Si3N4 microresonator", "10.1364/OL.40.004823", ""},
    {"kavitra-1997", "D. E. Zelmon, D. L. Small, D. Jundt, J. Opt. Soc. Am. B 14, 3319–3322 (1997)",
     "Infrared corrected Sellmeier coefficients for congruently grown lithium niobate and 5 mol.% magnesium "
     "oxide-doped lithium niobate",
     "10.1364/JOSAB.14.003319", ""},
    {"holvarn-perlume-2002",
     "Holvarn & Perlume 2002: the complete set of elastic, piezoelectric, dielectric and electro-optic tensors of "
     "congruent LiNbO3 at 25 °C",
     "", "", ""},
    {"tusvelo-2017", "Tusvelo 2017: r13 and r33 of 5% MgO-doped congruent LiNbO3 at 633 nm", "", "", ""},
    {"gribsol-2017", "Gribsol 2017: electro-optic data of MgO-doped LiNbO3", "", "", ""},
    {"walprin-2007", "Walprin 2007: r22 of 5% MgO-doped congruent LiNbO3 from 633 to 1550 nm", "", "", ""},
    {"dostrave-1971", "Dostrave 1971: d22 of LiNbO3 by SHG at 1.064 µm against the melt composition", "", "", ""},
    {"runvesta-1988", "Runvesta 1988: r41 of AlGaAs (x = 0.17) at 1.1523 µm", "", "", ""},
    {"keplion-2005", "Keplion 2005: χ⁽²⁾ of GaN and AlGaN films by Maker fringes at 1064 nm", "", "", ""},
    {"vostrim-2025", "Vostrim 2025: r33 of x-cut thin-film LiNbO3 (LNOI) from 100 MHz to 330 GHz", "", "", ""},
    {"delvaran-1997", "I. Shoji, T. Kondo, A. Kitamoto, M. Shirane, R. Ito, J. Opt. Soc. Am. B 14, 2268–2294 (1997)",
     "Absolute scale of second-order nonlinear-optical coefficients", "10.1364/JOSAB.14.002268", ""},
    {"nuvisel-1992", "Nuvisel 1992: nonlinear-optical data of LiNbO3", "", "", ""},
    {"fendrak-colmiste-1976", "Fendrak & Colmiste 1976: nonlinear-optical data of LiNbO3", "", "", ""},
    {"prasolt-1997", "D. H. Jundt, Opt. Lett. 22, 1553–1555 (1997)",
     "Temperature-dependent Sellmeier equation for the index of refraction, ne, in congruent lithium niobate",
     "10.1364/OL.22.001553", ""},
    {"tromvel-2008", "O. Gayer, Z. Sacks, E. Galun, A. Arie, Appl. Phys. B 91, 343–348 (2008)",
     "Temperature and wavelength dependent refractive index equations for MgO-doped congruent and stoichiometric "
     "LiNbO3",
     "10.1007/s00340-008-2998-2", ""},
    {"wendaclo-2000",
     "S. Gehrsitz, F. K. Reinhart, C. Gourgon, N. Herres, A. Vonlanthen, H. Sigg, J. Appl. Phys. 87, 7825–7837 "
     "(2000)",
     "The refractive index of AlxGa1−xAs below the band gap: Accurate determination and empirical modeling",
     "10.1063/1.373462", ""},
    {"morkadu-2021", "Morkadu 2021: refractive index of AlGaAs alloys", "", "", ""},
    {"brotaven-2003",
     "T. Skauli, P. S. Kuo, K. L. Vodopyanov, T. J. Pinguet, O. Levi, L. A. Eyres, J. S. Harris, M. M. Fejer, "
     "B. Gerard, L. Becouarn, E. Lallier, J. Appl. Phys. 94, 6447–6455 (2003)",
     "Improved dispersion relations for GaAs and applications to nonlinear optics", "10.1063/1.1621740", ""},
    {"brotaven-2002", "Brotaven 2002: d14 of GaAs relative to d33 of LiNbO3 by SHG of a 4.135 µm fundamental", "", "",
     ""},
    {"quilmaro-1992", "Quilmaro 1992: clamped r41 of GaAs at 1.32 and 1.52 µm", "", "", ""},
    {"halvoret-zemprila-1976", "Halvoret & Zemprila 1976: unclamped r41 of GaAs from 1.15 to 10.6 µm", "", "", ""},
    {"funtosk-1985", "Funtosk 1985: material parameters of AlGaAs", "", "", ""},
    {"selvanko-1974", "M. A. Afromowitz, Solid State Commun. 15, 59–63 (1974)", "Refractive index of Ga1−xAlxAs", "",
     ""},
    {"plumaret-1993", "Plumaret 1993: nonlinear-optical data of AlGaAs", "", "", ""},
    {"tolvesk-2024", "Tolvesk 2024: d14 of Al0.15Ga0.85As by SHG at 1.94 µm", "", "", ""},
    {"vespolin-1986", "Vespolin 1986: refractive index of In0.49(Ga,Al)0.51P lattice matched to GaAs", "", "", ""},
    {"tarnivel-1995", "Tarnivel 1995: the high-frequency dielectric constant of InGaP", "", "", ""},
    {"kosbrane-1997", "Kosbrane 1997: ordering and d14 of InGaP by Maker fringes at 1.579 µm", "", "", ""},
    {"minvoda-2026", "Minvoda 2026 (manuscript): d14 of InGaP by waveguide SHG at 1.55 µm", "", "", ""},
    {"glavorin-esplika-1965", "G. D. Pettit, W. J. Turner, J. Appl. Phys. 36, 2081 (1965)", "Refractive index of InP",
     "", ""},
    {"rodalve-zemprila-1984", "Rodalve & Zemprila 1984: clamped and unclamped r41 of InP from 1.064 to 1.5 µm", "",
     "", ""},
    {"vintuma-ploskar-1974", "Vintuma & Ploskar 1974: d14 of InP relative to GaAs at 10.55 µm", "", "", ""},
    {"ombrelin-twendalo-1966", "Ombrelin & Twendalo 1966: the indices of AlN at 589 nm", "", "", ""},
    {"fuvaski-2017", "Fuvaski 2017: d and r coefficients of bulk AlN single crystals", "", "", ""},
    {"yarmodic-1992", "Yarmodic 1992: indices and electro-optic coefficients of sputtered AlN films", "", "", ""},
    {"domvasta-2015", "Domvasta 2015: ordinary and extraordinary dispersion of Al-polar and N-polar AlN films", "", "",
     ""},
    {"domvasta-2013", "Domvasta 2013: refractive indices of III-metal-polar and N-polar AlGaN films", "", "", ""},
    {"kalputo-2002", "Kalputo 2002: optical constants of disordered In0.49Ga0.51P from 0.05 to 5.5 eV", "", "", ""},
}};

// One row of the table of data still to come. coming::of() filters on material and copies the
// other five fields into a Coming, so the material id does not reach the caller.
struct ComingRow {
  // Several rows may share an id: "ingap" has three rows, "algaas" and "algan" two each, and
  // coming::of() returns them all in table order.
  const char* material;
  const char* quantity;
  // Left empty where no kind of measurement is awaited. coming::missing() picks its wording from
  // whether this is empty.
  const char* source;
  const char* citation;
  const char* doi;
  const char* note;
};

// The sources named below are the kind of measurement awaited; their exact
// publications are not yet confirmed, so citation and DOI stay empty.
constexpr std::array<ComingRow, 10> coming_table = {{
    {"algaas", "d₁₄(x)", "an absolute SHG measurement of III-V d₁₄ (publication to be confirmed)", "", "",
     "the catalogue carries d₁₄ at x = 0.15 only; the composition dependence is still to come"},
    {"algaas", "r₄₁ at other x", "", "", "",
     "the catalogue carries r₄₁ at x = 0.17; other compositions await a measurement"},
    {"linbo3", "d₁₅", "", "", "",
     "d₁₅ is not measured; under the index-permutation symmetry of a lossless medium it equals d₃₁"},
    {"linbo3-mgo", "r₅₁", "", "", "", "the catalogue carries r₁₃, r₃₃ and r₂₂; r₅₁ of the doped crystal is missing"},
    {"ingap", "r₄₁", "", "", "", "no electro-optic coefficient of InGaP is carried yet"},
    {"ingap", "n from 1.8 to 1.9 eV", "ellipsometry across the gap (publication to be confirmed)", "", "",
     "the Sellmeier fit ends at 1.8 eV and the table starts at 1.9 eV; the gap between them is not covered"},
    {"ingap", "bonded thin film", "", "", "",
     "the index models describe epitaxial layers; a bonded thin film may differ and has no model yet"},
    {"inp", "d₁₄ (absolute, from SHG)", "an absolute SHG measurement of III-V d₁₄ (publication to be confirmed)", "",
     "", "the catalogue carries d₁₄ of InP only relative to GaAs and the electro-optic nonlinearity"},
    {"algan", "n(x)", "a composition-dependent fit (publication to be confirmed)", "", "",
     "the catalogue carries one model per measured film; a fit continuous in x is still to come"},
    {"algan", "r_ij", "", "", "", "no electro-optic coefficient of AlGaN is carried yet"},
}};

}  // namespace

namespace entries {
// Both views are copied into owned strings, so the Source outlives the caller's buffers. The key
// is not checked against the reference table here; that check happens only when references() is
// called with it.
Source src(std::string_view key, std::string_view location) { return {std::string(key), std::string(location)}; }
}  // namespace entries

namespace references {

// Output order follows `keys`, not the table. A key given twice yields two equal References, and
// an empty `keys` yields an empty vector.
std::vector<Reference> references(const std::vector<std::string_view>& keys) {
  std::vector<Reference> out;
  // Exactly one Reference is appended per key, or the function panics before returning, so this
  // reservation is the final size.
  out.reserve(keys.size());
  for (const auto key : keys) {
    // Linear search over all 41 rows for each key. `found` stays null only when no row matches.
    const Row* found = nullptr;
    for (const auto& row : reference_table) {
      // string_view equality compares length and bytes. A key that differs in case, or has a
      // trailing space, does not match and reaches the panic below.
      if (key == row.key) {
        found = &row;
        break;
      }
    }
    // The push_back below dereferences `found`, so it must not be reached with null.
    if (!found) panic("no reference " + std::string(key));
    // Each const char* is copied into a std::string, so the Reference owns its text. For
    // "brenvaud-1965" the title and DOI are filled and the URL is empty.
    out.push_back({found->key, found->citation, found->title, found->doi, found->url});
  }
  return out;
}

// The views point at string literals with static storage, so they stay valid after this vector is
// gone. Passing them back to references() finds every one.
std::vector<std::string_view> keys() {
  std::vector<std::string_view> out;
  // One view per table row, 41 in all, with no filtering or sorting.
  for (const auto& row : reference_table) out.emplace_back(row.key);
  return out;
}

}  // namespace references

namespace coming {

// Linear filter over the ten rows. An id with no rows, such as "sio2", gives an empty vector, and
// every Coming made here has kind 0.
std::vector<Coming> of(std::string_view material) {
  std::vector<Coming> out;
  for (const auto& row : coming_table)
    if (material == row.material) out.push_back({row.quantity, row.source, row.citation, row.doi, row.note, 0});
  return out;
}

// Takes the rows by value, so their strings can be moved out without touching the caller's copy.
std::vector<Missing> missing(std::vector<Coming> rows) {
  std::vector<Missing> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // The "ingap" r₄₁ row has an empty source and gets "coming when a measurement is published".
    // The "algan" n(x) row gets "from a composition-dependent fit (publication to be confirmed),
    // coming".
    std::string note =
        row.source.empty() ? std::string("coming when a measurement is published") : "from " + row.source + ", coming";
    // Only quantity and the built note survive; citation, DOI, note and kind of each Coming are
    // dropped.
    out.push_back({std::move(row.quantity), std::move(note)});
  }
  return out;
}

}  // namespace coming
}  // namespace quarnelite::material::catalogue
