;; SPDX-License-Identifier: GPL-3.0-or-later
;; Words festival's Italian voice stresses wrongly in the lesson's lines, in its own lexicon's
;; form: the stressed syllable's vowel marked 1 (open e and o are E and O). voice.sh loads
;; this file for --lang it; add a word here rather than changing the catalogue's spelling.
(lex.add.entry '("volano" V-P3_IP (((v o1) 1) ((l a) 0) ((n o) 0))))
(lex.add.entry '("toccane" V-S2_IP (((t o1 k) 1) ((k a) 0) ((n e) 0))))
(lex.add.entry '("contale" V-S2_IP (((k o1 n) 1) ((t a) 0) ((l e) 0))))
(lex.add.entry '("tocca" V-S3_IP (((t O1 k) 1) ((k a) 0))))
;; Articles, which it would stress as the notes la and the pronoun le.
(lex.add.entry '("la" E-FS (((l a) 0))))
(lex.add.entry '("le" E-FP (((l e) 0))))
