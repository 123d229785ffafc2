// The record loop of a table: one page of records with their groups, breaks and
// continuations, then the table footer.
#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/IContextoTabla.h"
#include "engine/objects/TTablaClaves.h"
#include "engine/objects/TTablaModelo.h"
#include "engine/objects/TTable.h"

namespace qv {

namespace {

constexpr auto HashDe = &TTablaModelo::HashDe;
constexpr auto ArrayDe = &TTablaModelo::ArrayDe;
constexpr auto Num = &TTablaModelo::Num;
constexpr auto Entero = &TTablaModelo::Entero;

// Height the first line needs, used when a group header must share the page with at least the
// start of a record that may be split. A line without nHeight counts as 8, a negative height as 0,
// and an empty list gives 0.
double AlturaPrimera(const Array& entradas) {
    if (entradas.empty()) return 0;
    const Value& h = HashDe(HashDe(entradas[0]).Get(kClaveLine)).Get(kClaveNHeight);
    return std::max(0.0, h.IsNil() ? 8.0 : TObjectBase::ValorANumero(h).AsDouble());
}

// Copies the tail of the list. An offset equal to or past the size gives an empty array, which is
// how a record whose lines are all printed already ends up with only its group footer to place.
Array Desde(const Array& entradas, std::size_t desde) {
    Array out;
    for (std::size_t i = desde; i < entradas.size(); ++i) out.Add(entradas[i]);
    return out;
}

// Rounds to two decimals for the warning texts only, so 12.3456 reads as 12.35; the layout itself
// keeps working with the unrounded value.
std::string Mm(double d) {
    return NumberText(Number::Real(std::round(d * 100) / 100, 2));
}

constexpr const char* kDiagnosticos[] = {"nSetupMs",       "nRecordLoopMs",  "nFinishMs",
                                         "nPartitionMs",   "nRenderLinesMs", "nCellContentMs",
                                         "nAccumulateMs",  "nRecordsExamined", "nTotalMs"};

}  // namespace

Value TTable::GenerarRenderizable(IContextoObjeto& oContexto) {
    const std::int64_t inicio = MicrosecondCounter();
    hCellRenderCache_.clear();
    hPerformanceDiagnostics = Hash();
    ReiniciarTiempos();
    // Every key is seeded before the visibility test, so a hidden table still leaves a full set of
    // zeros. The examined count starts as an integer because the loop reads it back, truncates it
    // and adds one.
    for (const char* k : kDiagnosticos) {
        hPerformanceDiagnostics.Append(k, std::string_view(k) == "nRecordsExamined" ? Value(0) : Value::Num(0.0, 1));
    }
    if (!EsVisibleEnEjecucion(oContexto)) return Value();
    cIdTexto_ = ValorAString(cId);
    lDisenador_ = oContexto.EsModoDisenador();

    Array salida;
    Value marco = TRectangle::GenerarRenderizable(oContexto);
    // When the base class gives no frame, the table's own border colour stands in; the colour is
    // settled here because it is part of the signature below.
    cColorMarco_ = marco.IsHash() ? ValorAString(marco.HashPtr()->Get(kClaveColorBorde)) : ValorAString(cBorderColor);
    if (marco.IsHash()) salida.Add(marco);
    // Line plans hold what these members and the frame colour gave; they last while
    // those stay the same (the sections are checked line by line).
    std::string firma = JsonWrite(Value(Array{cIdTexto_, cColorMarco_, nLeft, nWidth, nBorderWidth, lFixedSeparators}));
    // Any change in the joined values drops all plans at once. A member that plans start to depend
    // on has to join the signature too, or old plans would outlive its change.
    if (firma != cFirmaPlanes_) {
        aPlanesLinea_.clear();
        cFirmaPlanes_ = std::move(firma);
    }
    auto* ctx = dynamic_cast<IContextoTabla*>(&oContexto);
    // A context that cannot give records gets the frame alone.
    if (!ctx) return salida;
    LeerOpciones(*ctx);
    // The run's records are held for this call only.
    const SoltarOpciones soltar{oOpcionesRegistros_};
    const bool global = TTablaModelo::FlagNo(hOpciones_.Get(kClaveLRegistrosDetalleGlobalRuntime));
    // First record index for this page. The base index counts only with the global flag set, and a
    // negative one is raised to 0.
    const std::int64_t s = global ? std::max<std::int64_t>(0, Entero(hOpciones_.Get(kClaveNRegistroBase), 0)) : 0;
    const bool progreso = ctx->TieneProgreso();
    const double z = ValorANumero(nZIndex).AsDouble() + 0.01;
    const Hash secciones = SeccionesNormalizadas();
    const double top = ValorANumero(nTop).AsDouble();
    const double alto = ValorANumero(nHeight).AsDouble();
    const bool contenido = cHeightMode == "content";

    ctx->ResetAcumuladores();
    const Array cabecera = LineasVisibles(secciones, "header", *ctx, std::nullopt);
    // The footer is measured before anything else is placed, because its height has to be held
    // back from the body; it is evaluated again after the loop, when its visible lines may differ.
    double F = AlturaLineas(LineasVisibles(secciones, "footer", *ctx, std::nullopt));
    double y = DibujarLineas(salida, "header", cabecera, top, z, *ctx, std::nullopt);
    const double y0 = y;
    // Lowest y the body may reach. With top 20, height 100 and a footer of 10 it is 110. If header
    // and footer leave no room it is y0, and records then get through only by being forced.
    // Content height has practically no limit.
    const double L = contenido ? 1000000000.0 : std::max(y0, top + std::max(0.0, alto - F));
    // Guards the page breaks below: a break taken at body start would leave the page without
    // progress, and the same record would ask for it again on the next one.
    const auto alInicio = [&] { return std::fabs(y - y0) <= kTolerancia; };
    const auto cabe = [&](double altura) { return y + altura <= L + kTolerancia; };

    // The run's records built as read are read one at a time; any other records as a list.
    TRegistrosDetalle* perezosos = LeeRegistrosPerezosos() ? oOpcionesRegistros_.perezosos.get() : nullptr;
    // Stays empty when records are read one at a time, so it may be indexed only when perezosos is
    // null, and the record count has to come from the right source.
    const Array registros = perezosos ? Array() : RegistrosTabla(*ctx);
    const std::int64_t N = static_cast<std::int64_t>(perezosos ? perezosos->size() : registros.size());
    // The end is held between s and N. With 50 records, a start of 20 and an end of 10 it becomes
    // 20 and the loop does not run; a start past N gives no turns either.
    const std::int64_t e = std::min(N, std::max(s, Entero(hOpciones_.Get(kClaveNRegistroFinRuntime), N)));

    const std::string ruptura = Trim(ValorAString(hGroup.Get(kClaveCBreakExpression)));
    const std::vector<std::string> expresiones = ExpresionesGrupo(secciones, ruptura);
    const bool hayLineasGrupo = !ArrayDe(HashDe(secciones.Get(kClaveGroupHeader)).Get(kClaveALines)).empty() ||
                                !ArrayDe(HashDe(secciones.Get(kClaveGroupFooter)).Get(kClaveALines)).empty();
    // The designer groups as soon as group lines exist, even without an expression, so that those
    // lines can be seen.
    const bool agrupando = !expresiones.empty() || (lDisenador_ && hayLineasGrupo);
    const bool omitirVacios = TTablaModelo::FlagNo(hGroup.Get(kClaveLSkipEmptyValues));
    const bool piesEnVacios = TTablaModelo::FlagNo(HashDe(secciones.Get(kClaveGroupFooter)).Get(kClaveLAlsoOnEmptyGroup));
    const bool concatenar = TTablaModelo::FlagNo(HashDe(secciones.Get(kClaveGroupHeader)).Get(kClaveLConcatNextDataLine));

    bool grupoAbierto = false;
    bool cabeceraRepetida = false;
    // Top of the first detail drawn on this page; the fixed separators start there, or at y0 when
    // no detail was drawn.
    std::optional<double> yPrimerDetalle;
    HashAddNumber(hPerformanceDiagnostics, "nSetupMs", MillisecondsSince(inicio));

    const std::int64_t inicioBucle = MicrosecondCounter();
    // Without records nothing is examined: an empty record would print its formulas'
    // errors as if it were data.
    for (std::int64_t i = s; i < e; ++i) {
        hPerformanceDiagnostics.Set("nRecordsExamined",
                                    Value::Int(hPerformanceDiagnostics.Get(kClaveNRecordsExamined).AsNumber().Trunc() + 1));
        if (progreso && !ctx->InformarRegistroExaminado(Value::Int(i + 1))) break;
        const Value registro = perezosos ? perezosos->At(static_cast<std::size_t>(i)) : registros[static_cast<std::size_t>(i)];
        // A failed push leaves before the guard below exists, so nothing is popped that was not
        // pushed.
        if (!PushRegistro(*ctx, registro, i, N, registros)) break;
        // Everything below leaves the record through here.
        struct Pop {
            IContextoTabla& c;
            ~Pop() { PopRegistro(c); }
        } pop{*ctx};
        // A record that starts at body start is placed whatever its size: nothing
        // else could ever make room for it.
        const bool forzar = alInicio();

        Value anterior, siguiente;
        std::string firma, firmaAnterior, firmaSiguiente;
        bool enGrupo = false, tratado = false, siguienteTratado = false;
        if (agrupando) {
            anterior = RegistroAdyacente(*ctx, registros, i, -1);
            siguiente = RegistroAdyacente(*ctx, registros, i, +1);
            const Array valores = ValoresGrupo(expresiones, registro, *ctx);
            const Array valoresSiguiente = siguiente.IsNil() ? Array() : ValoresGrupo(expresiones, siguiente, *ctx);
            firma = FirmaGrupoRecordada(valores);
            if (!anterior.IsNil()) firmaAnterior = FirmaGrupoRecordada(ValoresGrupo(expresiones, anterior, *ctx));
            if (!siguiente.IsNil()) firmaSiguiente = FirmaGrupoRecordada(valoresSiguiente);
            // With empty values skipped, a record whose group values are all empty is outside any
            // group. It is still treated when footers are wanted on empty groups: it then opens
            // and closes a group, but takes no group header lines.
            enGrupo = lDisenador_ || !omitirVacios || !FirmaVacia(valores);
            tratado = enGrupo || piesEnVacios;
            const bool siguienteEnGrupo = !siguiente.IsNil() && (lDisenador_ || !omitirVacios || !FirmaVacia(valoresSiguiente));
            siguienteTratado = siguienteEnGrupo || (!siguiente.IsNil() && piesEnVacios);
        }
        const std::int64_t desplazamiento = DesplazamientoContinuacion(*ctx, i);
        // Signatures A, A, B give: the first record starts a group, the second continues and ends
        // it, the third starts and ends its own. A record with lines already printed on an earlier
        // page always counts as continuing, so its header is not started twice.
        const bool continua = desplazamiento > 0 || (tratado && !anterior.IsNil() && firmaAnterior == firma);
        const bool empieza = tratado && !continua;
        const bool termina = tratado && (siguiente.IsNil() || !siguienteTratado || firmaSiguiente != firma);

        if (SaltoTablaAntes(*ctx) && !alInicio()) break;

        bool cabeceraUnida = false;
        if (empieza) {
            // The header's boundary is judged against the previous record, the footer's further
            // down against the next one.
            Array lineas = enGrupo ? LineasVisibles(secciones, "groupHeader", *ctx, i) : Array();
            lineas = LineasFrontera(lineas, registro, anterior, ruptura, *ctx);
            const double H = AlturaLineas(lineas);
            double extra = 0;
            if (concatenar && !lineas.empty()) {
                const Array detalle = LineasVisibles(secciones, "detail", *ctx, i);
                if (!detalle.empty()) {
                    // Detail that must follow the header on the same page: all of it if its lines
                    // are kept together, otherwise just the first line.
                    extra = MantienenJuntas(detalle) ? AlturaLineas(detalle) : AlturaPrimera(detalle);
                    if (AlgunaCon(detalle, kClaveLPageBreakBefore) && !alInicio()) break;
                    // The detail's own break before has been tested here, ahead of the header.
                    // Testing it again after the header is drawn would find y moved and leave the
                    // header alone at the foot of the page.
                    cabeceraUnida = true;
                }
            }
            if (AlgunaCon(lineas, kClaveLPageBreakBefore) && !alInicio()) break;
            // With y at 95, a limit of 110, a header of 8 and 10 of detail, the header alone would
            // end at 103 but both at 113, so the record waits for the next page unless it is
            // forced.
            if (!cabe(H) || (extra > 0 && !cabe(H + extra))) {
                if (!forzar) break;
            }
            // Reached with a header that does not fit only when forced. If just the detail is too
            // much there is no warning here; the detail step below splits it or warns itself.
            if (!cabe(H)) {
                ctx->AddAviso("Tabla " + cIdTexto_ + ": la cabecera de grupo del registro " +
                              std::to_string(IndiceGlobal(i)) + " no cabe en la tabla (" + Mm(H + extra) +
                              " mm de " + Mm(L - y) + " mm); se imprime desbordando");
            }
            // Header accumulators are reset before the lines are drawn, footer ones after, so a
            // footer can still print the totals of the group it closes.
            ReiniciarAcumuladoresLineas(lineas, *ctx);
            y = DibujarLineas(salida, "groupHeader", lineas, y, z, *ctx, i);
            grupoAbierto = true;
        } else if (tratado && !grupoAbierto) {
            grupoAbierto = true;  // the group goes on from an earlier page
        }

        // Only for a group carried over to the top of this body. The flag is set whether or not
        // the header fitted, so the warning appears once at most.
        if (enGrupo && continua && !cabeceraRepetida && alInicio()) {
            const Array lineas = LineasVisibles(secciones, "groupHeader", *ctx, i);
            if (AlgunaCon(lineas, kClaveLRepeatAsHeader)) {
                const double H = AlturaLineas(lineas);
                if (cabe(H)) {
                    y = DibujarLineas(salida, "groupHeaderRepeat", lineas, y, z, *ctx, i);
                } else {
                    // Repeating it would leave no room for any record, page after page.
                    ctx->AddAviso("Tabla " + cIdTexto_ + ": la cabecera de grupo repetida (" + Mm(H) +
                                  " mm) no cabe en la tabla; no se repite");
                }
                cabeceraRepetida = true;
            }
        }

        Lineas detalle = PartirLineas(secciones, "detail", *ctx, i);
        Array pies;
        if (termina) {
            pies = LineasFrontera(LineasVisibles(secciones, "groupFooter", *ctx, i), registro, siguiente, ruptura, *ctx);
        }
        // Drops the lines earlier pages printed: with five visible lines and an offset of 3, the
        // last two remain.
        Array impresas = desplazamiento > 0 ? Desde(detalle.visibles, static_cast<std::size_t>(desplazamiento))
                                            : detalle.visibles;
        const double D = AlturaLineas(impresas);
        // A footer tied to the line before it has its height R reserved while the record is
        // placed, so both stay on one page where possible.
        const bool pieUnido = termina && grupoAbierto && ConLaAnterior(pies, "groupFooter");
        if (termina && AlgunaCon(pies, kClaveLPageBreakBefore) && pieUnido && !alInicio()) break;
        const double R = pieUnido ? AlturaLineas(pies) : 0;
        // The record goes on on the next page after its first `colocadas` printed lines.
        const auto continuarTras = [&](std::size_t colocadas) {
            // The offset counts from the record's first visible line, not from this page's first:
            // 3 lines printed before plus 2 now gives 5.
            ctx->SetContinuacionTabla(cIdTexto_, Value::Int(IndiceGlobal(i)),
                                      Value::Int(desplazamiento + static_cast<std::int64_t>(colocadas)));
        };
        bool saltoDespues = false;

        if (D > 0) {
            if (AlgunaCon(impresas, kClaveLPageBreakBefore) && !cabeceraUnida && !alInicio()) break;
            bool juntas = MantienenJuntas(impresas);
            // Lines kept together that an empty body cannot hold are split instead.
            if (juntas && forzar && !cabe(D + R)) juntas = false;
            if (!juntas) {
                // The joined footer's height is taken off the room: with y at 90, a limit of 110
                // and a footer of 6, the lines have 14.
                const Array caben = LineasQueCaben(impresas, std::max(0.0, L - y - R), forzar);
                if (caben.size() < impresas.size()) {
                    if (caben.empty()) break;
                    if (!yPrimerDetalle) yPrimerDetalle = y;
                    // The cursor moves past what was drawn, so the footer comes below it.
                    y = DibujarLineas(salida, "detail", caben, y, z, *ctx, i);
                    // There is no Acumular on this path: the record is accumulated when its last
                    // lines are drawn, so a split record does not count once per page.
                    continuarTras(caben.size());
                    break;
                }
            }
            if (!cabe(D + R)) {
                // forzar was taken before any group header was drawn, so it still holds here
                // although y may have moved and alInicio() would now be false.
                if (!forzar) break;
                if (!cabe(D)) {
                    ctx->AddAviso("Tabla " + cIdTexto_ + ": el registro " + std::to_string(IndiceGlobal(i)) +
                                  " no cabe en la tabla (" + Mm(D) + " mm de " + Mm(L - y) +
                                  " mm); se imprime desbordando");
                } else {
                    // The record fits an empty body, its group footer after it does not:
                    // the record now, the footer alone on the next page.
                    if (!yPrimerDetalle) yPrimerDetalle = y;
                    y = DibujarLineas(salida, "detail", impresas, y, z, *ctx, i);
                    continuarTras(impresas.size());
                    // All the record's lines are out even though its footer is not, so it is
                    // accumulated now.
                    Acumular(*ctx);
                    break;
                }
            }
            if (!yPrimerDetalle) yPrimerDetalle = y;
            y = DibujarLineas(salida, "detail", impresas, y, z, *ctx, i);
            // Nothing of the detail is pending any more. This has to come before the footer step,
            // which may set a new continuation for the footer alone.
            ctx->ClearContinuacionTabla(cIdTexto_);
            Acumular(*ctx);
            if (AlgunaCon(impresas, kClaveLPageBreakAfter)) {
                // A break after the record matters only if something follows, either a footer with
                // height or another record; otherwise it would just produce an empty page.
                const bool siguienteBloque = (termina && AlturaLineas(pies) > 0) || i < N - 1;
                if (siguienteBloque) {
                    if (termina && ConLaAnterior(pies, "groupFooter")) {
                        // The group footer stays with the record; the break follows it.
                        saltoDespues = i < N - 1;
                    } else {
                        MarcarConsumido(*ctx, i);
                        break;
                    }
                }
            }
        } else if (AlgunaCon(detalle.ocultas, kClaveLForceAccumulators)) {
            Acumular(*ctx);
        }

        if (termina) {
            if (!cabe(AlturaLineas(pies))) {
                if (D > 0) {
                    // The record is on this page: the footer goes on the next one alone.
                    continuarTras(impresas.size());
                    break;
                }
                // Nothing of this record was drawn as detail, so it can wait whole for an emptier
                // body; at body start the footer is printed over the limit with a warning.
                if (!forzar) break;
                ctx->AddAviso("Tabla " + cIdTexto_ + ": el pie de grupo del registro " +
                              std::to_string(IndiceGlobal(i)) + " no cabe en la tabla; se imprime desbordando");
            }
            // Cells rendered earlier must not be reused here, since the record has just been
            // accumulated and the footer may show totals.
            hCellRenderCache_.clear();
            y = DibujarLineas(salida, "groupFooter", pies, y, z, *ctx, i);
            ReiniciarAcumuladoresLineas(pies, *ctx);
            grupoAbierto = false;
            if (AlgunaCon(pies, kClaveLPageBreakAfter) && i < N - 1) saltoDespues = true;
        }
        // Reached once the record and any footer it closes are done. The breaks that leave a
        // record waiting come before this call, so it is not marked as consumed.
        MarcarConsumido(*ctx, i);
        if (saltoDespues) break;
    }
    HashAddNumber(hPerformanceDiagnostics, "nRecordLoopMs", MillisecondsSince(inicioBucle));

    const std::int64_t inicioFin = MicrosecondCounter();
    hCellRenderCache_.clear();
    const Array pie = LineasVisibles(secciones, "footer", *ctx, std::nullopt);
    F = AlturaLineas(pie);
    const double B = top + std::max(0.0, alto - F);
    // With a body bottom of 110 and records ending at 75, the footer goes at 75, or at 110 when it
    // is fixed to the bottom. With content height it follows the last record directly.
    const double T = contenido ? y : (lFooterOnBottom ? B : std::min(y, B));
    DibujarSeparadoresFijos(salida, secciones, yPrimerDetalle.value_or(y0), T, z, *ctx);
    y = DibujarLineas(salida, "footer", pie, T, z, *ctx, std::nullopt);
    if (contenido && marco.IsHash()) {
        // The real height is known only now that the footer is drawn, so the frame gets it last:
        // at least 0.1, rounded to six decimals.
        marco.HashPtr()->Set("alto", Value(Number::FromDouble(std::round(std::max(0.1, y - top) * 1e6) / 1e6)));
        marco.HashPtr()->Set("modoAlto", "content");
    }
    HashAddNumber(hPerformanceDiagnostics, "nFinishMs", MillisecondsSince(inicioFin));
    EscribirTiempos();
    HashAddNumber(hPerformanceDiagnostics, "nTotalMs", MillisecondsSince(inicio));
    return salida;
}

}  // namespace qv
