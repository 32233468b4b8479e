/*
 * Holds ready-made rule lists in five languages and turns one of them into plan rules. Each
 * language function builds a table from profile keys to ordered rows; PLAN_MODELES gathers the
 * tables once, and plan_modele picks a language, then a profile, and copies its rows into fresh
 * rules. Row order carries over to the plan, where plan_trouver_regle stops at the first match, so
 * moving a row changes where files go. The last functions fetch display and folder names by
 * language.
 */
#include "sorting/plan_templates.h"

#include "sorting/plan_texts.h"
#include "sorting/tables.h"

namespace quenza::sorting {

namespace {

using Row = PlanTemplateRow;

// Builds a row open to files of every category, told apart by keywords alone. The keyword text
// must not be empty: plan_normaliser drops an "all" rule without keywords.
Row tous(const char* dossier, const char* mots, bool annee) { return Row{dossier, mots, "all", annee}; }
// Without keywords the rule takes each image that reaches it, whatever its name. The position of
// an image row therefore matters: rows above can still claim an image by keyword, rows below never
// see one.
Row images(const char* dossier, bool annee) { return Row{dossier, "", CAT_IMAGES, annee}; }

// Profile keys, row counts and year flags line up across the five languages. Keep the keys
// identical: plan_modele does not fall back to English for a single key that one language lacks.
// In "artisan" the image row is sixth of eight, so an image named "devis" goes to "Devis", but one
// named "kbis" goes to "Photos chantiers" and never reaches "Administratif". No folder text has a
// slash or a variable, so a file lands one level below the root, or two with the year.
PlanTemplates modeles_fr() {
    return {
        {"artisan",
         {tous("Devis", "devis, estimation, chiffrage", true),
          tous("Factures", "facture, fact, avoir, acompte", true),
          tous("Contrats et commandes", "contrat, bon de commande, bdc", false),
          tous("Fournisseurs", "fournisseur, bon de livraison, bl", true),
          tous("Plans et documents techniques", "plan, schéma, notice, fiche technique", false),
          images("Photos chantiers", true),
          tous("Administratif", "urssaf, impôt, assurance, kbis, attestation, décennale, banque", false),
          tous("Comptabilité", "relevé, bilan, tva, compta, grand livre", true)}},
        {"immobilier",
         {tous("Mandats", "mandat", true),
          tous("Diagnostics", "diagnostic, dpe, amiante, plomb, termite, erp", false),
          tous("Compromis et actes", "compromis, acte, promesse, offre d'achat", true),
          tous("Annonces", "annonce, descriptif", false),
          images("Photos des biens", false),
          tous("Factures", "facture, honoraires", true),
          tous("Administratif", "carte t, assurance, attestation, urssaf, impôt", false)}},
        {"independant",
         {tous("Devis", "devis, proposition", true),
          tous("Factures", "facture, fact, avoir", true),
          tous("Contrats", "contrat, cgv, convention", false),
          tous("Clients", "client, brief, cahier des charges", false),
          tous("Administratif", "urssaf, impôt, assurance, attestation, kbis, banque", false),
          tous("Comptabilité", "relevé, bilan, tva, compta, note de frais", true),
          images("Photos", true)}},
        {"boutique",
         {tous("Fournisseurs", "fournisseur, bon de livraison, bl", true),
          tous("Commandes", "commande, bdc", true),
          tous("Factures", "facture, fact, avoir", true),
          tous("Caisse et ventes", "caisse, ticket, vente", true),
          tous("Marketing", "affiche, flyer, promo, catalogue, pub", false),
          images("Photos produits", false),
          tous("Comptabilité", "relevé, bilan, tva, compta", true)}},
        {"association",
         {tous("Adhérents", "adhésion, adhérent, cotisation, inscription", true),
          tous("Assemblées générales", "ag, assemblée, pv, procès verbal, compte rendu, cr", true),
          tous("Comptes", "compte, budget, reçu, facture, subvention", true),
          tous("Événements", "événement, programme, affiche, invitation", true),
          tous("Communication", "flyer, newsletter, logo", false),
          images("Photos", true)}},
        {"vide", {}},
    };
}

// The "artisan" rows also list the French words "devis" and "facture", so files named that way are
// taken under an English plan too. In "immobilier" the phrase "energy certificate" belongs to the
// second row and plain "certificate" to the last. The specific row has to stay above, or the
// general word could claim the file first.
PlanTemplates modeles_en() {
    return {
        {"artisan",
         {tous("Quotes", "quote, estimate, devis", true),
          tous("Invoices", "invoice, inv, credit note, facture", true),
          tous("Contracts and orders", "contract, purchase order, po", false),
          tous("Suppliers", "supplier, delivery note", true),
          tous("Plans and technical documents", "plan, drawing, manual, datasheet", false),
          images("Site photos", true),
          tous("Admin", "tax, insurance, certificate, bank", false),
          tous("Accounting", "statement, balance, vat, accounting, ledger", true)}},
        {"immobilier",
         {tous("Mandates", "mandate, listing agreement", true),
          tous("Inspections", "inspection, survey, energy certificate, epc", false),
          tous("Contracts and deeds", "contract, deed, offer", true),
          tous("Listings", "listing, brochure", false),
          images("Property photos", false),
          tous("Invoices", "invoice, fees", true),
          tous("Admin", "insurance, certificate, tax", false)}},
        {"independant",
         {tous("Quotes", "quote, proposal, estimate", true),
          tous("Invoices", "invoice, inv, credit note", true),
          tous("Contracts", "contract, terms, agreement", false),
          tous("Clients", "client, brief, specification", false),
          tous("Admin", "tax, insurance, certificate, bank", false),
          tous("Accounting", "statement, balance, vat, accounting, expense", true),
          images("Photos", true)}},
        {"boutique",
         {tous("Suppliers", "supplier, delivery note", true),
          tous("Orders", "order, purchase order, po", true),
          tous("Invoices", "invoice, inv, credit note", true),
          tous("Till and sales", "till, receipt, sale, sales", true),
          tous("Marketing", "poster, flyer, promo, catalogue, ad", false),
          images("Product photos", false),
          tous("Accounting", "statement, balance, vat, accounting", true)}},
        {"association",
         {tous("Members", "membership, member, subscription, registration", true),
          tous("General meetings", "agm, meeting, minutes, report", true),
          tous("Accounts", "account, budget, receipt, invoice, grant", true),
          tous("Events", "event, programme, program, poster, invitation", true),
          tous("Communication", "flyer, newsletter, logo", false),
          images("Photos", true)}},
        {"vide", {}},
    };
}

// One word can lead to different folders from profile to profile: "presupuesto" gives
// "Presupuestos" in "artisan" and "independant", but "Cuentas" in "association". In "immobilier",
// "certificado energetico" sits in the second row, ahead of "certificado" in the last, which keeps
// energy certificates out of "Administracion".
PlanTemplates modeles_es() {
    return {
        {"artisan",
         {tous("Presupuestos", "presupuesto, estimacion, cotizacion", true),
          tous("Facturas", "factura, abono, anticipo", true),
          tous("Contratos y pedidos", "contrato, pedido, orden de compra", false),
          tous("Proveedores", "proveedor, albaran", true),
          tous("Planos y documentos tecnicos", "plano, esquema, manual, ficha tecnica", false),
          images("Fotos de obras", true),
          tous("Administracion", "hacienda, impuesto, seguro, certificado, banco", false),
          tous("Contabilidad", "extracto, balance, iva, contabilidad", true)}},
        {"immobilier",
         {tous("Mandatos", "mandato, encargo", true),
          tous("Certificados", "certificado energetico, cee, inspeccion, cedula", false),
          tous("Contratos y escrituras", "contrato, arras, escritura, oferta", true),
          tous("Anuncios", "anuncio, ficha", false),
          images("Fotos de inmuebles", false),
          tous("Facturas", "factura, honorarios", true),
          tous("Administracion", "seguro, certificado, impuesto", false)}},
        {"independant",
         {tous("Presupuestos", "presupuesto, propuesta", true),
          tous("Facturas", "factura, abono", true),
          tous("Contratos", "contrato, condiciones, acuerdo", false),
          tous("Clientes", "cliente, briefing, pliego", false),
          tous("Administracion", "hacienda, impuesto, seguro, certificado, banco", false),
          tous("Contabilidad", "extracto, balance, iva, contabilidad, gasto", true),
          images("Fotos", true)}},
        {"boutique",
         {tous("Proveedores", "proveedor, albaran", true),
          tous("Pedidos", "pedido, orden de compra", true),
          tous("Facturas", "factura, abono", true),
          tous("Caja y ventas", "caja, ticket, venta", true),
          tous("Marketing", "cartel, folleto, promo, catalogo", false),
          images("Fotos de productos", false),
          tous("Contabilidad", "extracto, balance, iva, contabilidad", true)}},
        {"association",
         {tous("Socios", "socio, cuota, inscripcion, alta", true),
          tous("Asambleas", "asamblea, acta, orden del dia", true),
          tous("Cuentas", "cuenta, presupuesto, recibo, factura, subvencion", true),
          tous("Eventos", "evento, programa, cartel, invitacion", true),
          tous("Comunicacion", "folleto, boletin, logo", false),
          images("Fotos", true)}},
        {"vide", {}},
    };
}

// A file whose name holds words from two rows goes to the upper one. With the "artisan" rows,
// "fattura ordine 12.pdf" finds no keyword in "Preventivi", is taken by "Fatture", and "Contratti
// e ordini" is never tried. That row has the year flag, so a 2026 date gives "Fatture/2026".
PlanTemplates modeles_it() {
    return {
        {"artisan",
         {tous("Preventivi", "preventivo, stima, offerta", true),
          tous("Fatture", "fattura, nota di credito, acconto", true),
          tous("Contratti e ordini", "contratto, ordine, ordinativo", false),
          tous("Fornitori", "fornitore, ddt, bolla", true),
          tous("Disegni e documenti tecnici", "disegno, schema, manuale, scheda tecnica", false),
          images("Foto cantieri", true),
          tous("Amministrazione", "tasse, f24, assicurazione, certificato, durc, banca", false),
          tous("Contabilita", "estratto, bilancio, iva, contabilita", true)}},
        {"immobilier",
         {tous("Incarichi", "incarico, mandato", true),
          tous("Certificazioni", "ape, certificazione, perizia, visura", false),
          tous("Compromessi e atti", "compromesso, preliminare, rogito, atto, proposta", true),
          tous("Annunci", "annuncio, scheda", false),
          images("Foto immobili", false),
          tous("Fatture", "fattura, provvigione", true),
          tous("Amministrazione", "assicurazione, certificato, tasse", false)}},
        {"independant",
         {tous("Preventivi", "preventivo, proposta", true),
          tous("Fatture", "fattura, nota di credito", true),
          tous("Contratti", "contratto, condizioni, accordo", false),
          tous("Clienti", "cliente, brief, capitolato", false),
          tous("Amministrazione", "tasse, f24, assicurazione, certificato, banca", false),
          tous("Contabilita", "estratto, bilancio, iva, contabilita, spese", true),
          images("Foto", true)}},
        {"boutique",
         {tous("Fornitori", "fornitore, ddt, bolla", true),
          tous("Ordini", "ordine, ordinativo", true),
          tous("Fatture", "fattura, nota di credito", true),
          tous("Cassa e vendite", "cassa, scontrino, vendita", true),
          tous("Marketing", "locandina, volantino, promo, catalogo", false),
          images("Foto prodotti", false),
          tous("Contabilita", "estratto, bilancio, iva, contabilita", true)}},
        {"association",
         {tous("Soci", "socio, quota, iscrizione, tessera", true),
          tous("Assemblee", "assemblea, verbale, ordine del giorno", true),
          tous("Conti", "conto, bilancio, ricevuta, fattura, contributo", true),
          tous("Eventi", "evento, programma, locandina, invito", true),
          tous("Comunicazione", "volantino, newsletter, logo", false),
          images("Foto", true)}},
        {"vide", {}},
    };
}

// Invoices come before orders in "artisan" but after them in "boutique": "fatura encomenda 7.pdf"
// goes to "Faturas" with the first and to "Encomendas" with the second. Folder names such as
// "Orçamentos" keep their accents because they name the folder itself, while the keywords are
// written without any and serve only for matching.
PlanTemplates modeles_pt() {
    return {
        {"artisan",
         {tous("Orçamentos", "orcamento, estimativa", true),
          tous("Faturas", "fatura, nota de credito, adiantamento", true),
          tous("Contratos e encomendas", "contrato, encomenda, nota de encomenda", false),
          tous("Fornecedores", "fornecedor, guia de remessa", true),
          tous("Plantas e documentos tecnicos", "planta, esquema, manual, ficha tecnica", false),
          images("Fotos de obras", true),
          tous("Administrativo", "financas, imposto, seguro, certidao, banco", false),
          tous("Contabilidade", "extrato, balanco, iva, contabilidade", true)}},
        {"immobilier",
         {tous("Angariações", "angariacao, mediacao, contrato de mediacao", true),
          tous("Certificados", "certificado energetico, caderneta, licenca", false),
          tous("CPCV e escrituras", "cpcv, promessa, escritura, proposta", true),
          tous("Anúncios", "anuncio, ficha", false),
          images("Fotos dos imóveis", false),
          tous("Faturas", "fatura, comissao", true),
          tous("Administrativo", "seguro, certidao, imposto", false)}},
        {"independant",
         {tous("Orçamentos", "orcamento, proposta", true),
          tous("Faturas", "fatura, recibo verde, nota de credito", true),
          tous("Contratos", "contrato, condicoes, acordo", false),
          tous("Clientes", "cliente, briefing, caderno de encargos", false),
          tous("Administrativo", "financas, imposto, seguro, certidao, banco", false),
          tous("Contabilidade", "extrato, balanco, iva, contabilidade, despesa", true),
          images("Fotos", true)}},
        {"boutique",
         {tous("Fornecedores", "fornecedor, guia de remessa", true),
          tous("Encomendas", "encomenda, nota de encomenda", true),
          tous("Faturas", "fatura, nota de credito", true),
          tous("Caixa e vendas", "caixa, talao, venda", true),
          tous("Marketing", "cartaz, folheto, promo, catalogo", false),
          images("Fotos de produtos", false),
          tous("Contabilidade", "extrato, balanco, iva, contabilidade", true)}},
        {"association",
         {tous("Sócios", "socio, quota, inscricao", true),
          tous("Assembleias", "assembleia, ata, ordem de trabalhos", true),
          tous("Contas", "conta, orcamento, recibo, fatura, subsidio", true),
          tous("Eventos", "evento, programa, cartaz, convite", true),
          tous("Comunicação", "folheto, newsletter, logotipo", false),
          images("Fotos", true)}},
        {"vide", {}},
    };
}

}  // namespace

// Built on the first call and kept until the program ends; C++ runs that initialisation once even
// when several threads arrive together. plan_modele points into the list while it works, which
// holds because the list is const. The "EN" entry must stay, since plan_modele dereferences it as
// the last resort.
const std::vector<std::pair<std::string, PlanTemplates>>& PLAN_MODELES() {
    static const std::vector<std::pair<std::string, PlanTemplates>> t = {
        {"FR", modeles_fr()}, {"EN", modeles_en()}, {"ES", modeles_es()}, {"IT", modeles_it()}, {"PT", modeles_pt()}};
    return t;
}

std::vector<PlanRule> plan_modele(std::string_view cle, std::string_view lang) {
    const PlanTemplates* modeles = nullptr;
    const PlanTemplates* anglais = nullptr;
    for (const auto& [code, m] : PLAN_MODELES()) {
        // The code is compared exactly: "FR" selects French, while "fr" or "DE" matches nothing
        // and ends up with English. A language whose table is empty counts as absent too.
        if (code == lang && !m.empty()) modeles = &m;
        if (code == "EN") anglais = &m;
    }
    if (modeles == nullptr) modeles = anglais;

    std::vector<PlanRule> regles;
    for (const auto& [nom, lignes] : *modeles) {
        // The loop does not stop at a match, so two entries with the same key would be joined in
        // order. An unknown key returns an empty list, the same answer as "vide".
        if (nom != cle) continue;
        for (const auto& l : lignes) {
            PlanRule r;
            r.dossier = l.dossier;
            r.mots = l.mots;
            r.type = l.type;
            r.annee = l.annee;
            // No template asks for month folders; setting mois on a returned rule adds them, below
            // the year folder when annee is set too.
            r.mois = false;
            regles.push_back(std::move(r));
        }
    }
    return regles;
}

// Falls back to the key itself when the language's texts hold no string for it, so a profile
// without a translation still has a name to show. The "templates" block is not optional: at throws
// when it is absent.
std::string plan_template_name(std::string_view lang, std::string_view cle) {
    const Json& noms = _plan_textes(lang).at("templates");
    auto it = noms.find(std::string(cle));
    return it != noms.end() && it->is_string() ? it->get<std::string>() : std::string(cle);
}

// In mode "a_classer" _plan_chemin_destination joins this text to the root without cleaning it, so
// each translation must already be a valid folder name; a slash in it would add a level.
std::string plan_unsorted_folder_name(std::string_view lang) { return plan_text(lang, "unsorted_folder"); }

// Stands in for the client when _plan_extraire_client finds none. Unlike the to-sort name, it is
// cleaned together with the folder name it fills, so a slash in it is removed and adds no level.
std::string plan_no_client_name(std::string_view lang) { return plan_text(lang, "no_client"); }

}  // namespace quenza::sorting
