#!/usr/bin/env python3
"""Writes Languages/English.lng and Languages/Italian.lng from the texts below.

A language file has exactly 2001 lines, UTF-8, each ended by CR LF; line n + 1 holds text n and
the line number is the only key, so every number the program does not use is an empty line.
Run it after changing a text and commit the .lng files it writes.
"""
from pathlib import Path

LINE_COUNT = 2001

TEXTS = {
    "English": {
        2: "OK",                                   # alert window button
        19: "Settings not saved",                  # alert title: settings file not writable
        191: "The settings could not be written to the file:",
        291: "Until the next start only the built-in station is available. "
             "Please check the internet connection.",
        324: "Downloading",                        # word before a component's file name
        325: "The download did not succeed:",      # first line, then the address and the server's answer
        391: "Please wait...",                     # second line of the download label
        401: "Warning:",                           # alert caption, before the alert's own title
        407: "Connecting...",                      # status and progress title while a station opens
        475: "Download failed",
        573: "The file could not be deleted:",
        612: "Stream interrupted, buffering",      # shown as "...<text>..."
        711: "The password of the archive is not correct.",
        1048: "Radio stations",
        1049: "TV stations",
        1050: "The station list could not be downloaded.",
        1052: "Playing again",                     # shown as "...<text>..."
        1053: "Connected",                         # shown as "...<text>..."
        1055: "This station cannot be played at the moment. "
              "It will be tried again in a minute.",
        1154: "Starting...",
        1389: "Extracting the files...",
        1489: "The download component could not be started.",
        1577: "Downloading the station lists...",
    },
    "Italian": {
        2: "OK",
        19: "Impostazioni non salvate",
        191: "Non è stato possibile scrivere le impostazioni nel file:",
        291: "Fino al prossimo avvio è disponibile solo la stazione predefinita. "
             "Controlla la connessione a Internet.",
        324: "Scaricamento",
        325: "Il download non è riuscito:",
        391: "Attendere prego...",
        401: "Attenzione:",
        407: "Connessione in corso...",
        475: "Download non riuscito",
        573: "Non è stato possibile eliminare il file:",
        612: "Trasmissione interrotta, buffering in corso",
        711: "La password dell'archivio non è corretta.",
        1048: "Stazioni radio",
        1049: "Stazioni TV",
        1050: "Non è stato possibile scaricare l'elenco delle stazioni.",
        1052: "Riproduzione ripresa",
        1053: "Connesso",
        1055: "Al momento non è possibile riprodurre questa stazione. "
              "Verrà fatto un nuovo tentativo tra un minuto.",
        1154: "Avvio in corso...",
        1389: "Estrazione dei file in corso...",
        1489: "Non è stato possibile avviare il componente per i download.",
        1577: "Scaricamento degli elenchi delle stazioni...",
    },
}


def main():
    numbers = set(TEXTS["English"])
    for language, texts in TEXTS.items():
        if set(texts) != numbers:
            raise SystemExit(f"{language} must have a text at exactly the English numbers")
        for number, text in texts.items():
            if not 0 <= number < LINE_COUNT or not text.strip() or "\r" in text or "\n" in text:
                raise SystemExit(f"{language}: bad text {number}")
        lines = [texts.get(n, "") for n in range(LINE_COUNT)]
        data = "".join(line + "\r\n" for line in lines).encode("utf-8")
        (Path(__file__).resolve().parent.parent / "Languages" / f"{language}.lng").write_bytes(data)


if __name__ == "__main__":
    main()
