#pragma once

// Every construct of the commonly documented command set, one line per group of kindred
// commands (a line typesets as one formula).
const char kDocumentedSet[] = R"tex(
a'
\tilde{a}
\mathring{g}
a''
\widetilde{ac}
\overgroup{AB}
a^{\prime}
\utilde{AB}
\undergroup{AB}
\acute{a}
\vec{F}
\Overrightarrow{AB}
\bar{y}
\overleftarrow{AB}
\overrightarrow{AB}
\breve{a}
\underleftarrow{AB}
\underrightarrow{AB}
\check{a}
\overleftharpoon{ac}
\overrightharpoon{ac}
\dot{a}
\overleftrightarrow{AB}
\overbrace{AB}
\ddot{a}
\underleftrightarrow{AB}
\underbrace{AB}
\grave{a}
\overline{AB}
\overlinesegment{AB}
\hat{\theta}
\underline{AB}
\underlinesegment{AB}
\widehat{ac}
\widecheck{ac}
\dddot{a}
\ddddot{a}
\text{\'{a}} \text{\~{a}} \text{\.{a}} \text{\H{a}} \text{\`{a}} \text{\={a}} \text{\"{a}} \text{\v{a}} \text{\^{a}} \text{\u{a}} \text{\r{a}}
( ) \lparen \rparen ⌈ ⌉ \lceil \rceil \uparrow [ ] \lbrack \rbrack ⌊ ⌋ \lfloor \rfloor \downarrow
\{ \} \lbrace \rbrace ⎰⎱ \lmoustache \rmoustache \updownarrow ⟨ ⟩ \langle \rangle ⟮ ⟯ \lgroup \rgroup \Uparrow
| \vert ┌ ┐ \ulcorner \urcorner \Downarrow \| \Vert └ ┘ \llcorner \lrcorner \Updownarrow
\lvert \rvert \lVert \rVert \left. x \right. \backslash \lang \rang \lt \gt ⟦ ⟧ \llbracket \rrbracket \lBrace \rBrace
\left(\LARGE{AB}\right)
( \big( \Big( \bigg( \Bigg(
\bigl( \bigm| \bigr) \Bigl( \Bigm| \Bigr) \biggl( \biggm| \biggr) \Biggl( \Biggm| \Biggr)
\begin{matrix} a & b \\ c & d \end{matrix}
\begin{array}{cc}a & b\\c & d\end{array}
\def\arraystretch{1.5}\begin{array}{c:c:c} a & b & c \\ \hline d & e & f \\ \hdashline g & h & i \end{array}
\begin{equation}\begin{split}a &=b+c\\&=e+f\end{split}\end{equation}
\begin{equation*}\begin{split}a &=b+c\\&=e+f\end{split}\end{equation*}
\begin{align} a&=b+c \\ d+e&=f \end{align}
\begin{alignat}{2}10&x+&3&y=2\\3&x+&13&y=4\end{alignat}
\begin{align*} a&=b+c \\ d+e&=f \end{align*}
\begin{alignedat}{2}10&x+ &3&y = 2 \\ 3&x+&13&y = 4\end{alignedat}
\begin{gather} a=b \\ e=b+c \end{gather}
x = \begin{cases} a &\text{if } b \\ c &\text{if } d \end{cases}
\begin{rcases} a &\text{if } b \\ c &\text{if } d \end{rcases}⇒…
\begin{smallmatrix} a & b \\ c & d \end{smallmatrix}
\begin{CD} A @>a>> B \\ @VbVV @AAcA \\ C @= D \end{CD}
a_{\angl n} a_\angln \phase{-78^\circ} \text{\textcircled a \textcircled{B} \textcircled 3}
\begin{dcases} a \\ b \end{dcases}
\begin{matrix} a & b \cr c & d \end{matrix}
\begin{matrix} a & b \\[2pt] c & d \cr[1em] e & f \end{matrix}
\href{https://example.org/}{x}
\url{https://example.org/}
\htmlId{bar}{x} \htmlClass{foo}{x} \htmlStyle{color: red;}{x} \htmlData{foo=a, bar=b}{x}
Α Β Γ Δ Ε Ζ Η Θ Ι \allowbreak Κ Λ Μ Ν Ξ Ο Π Ρ Σ Τ Υ Φ Χ Ψ Ω
α β γ δ ϵ ζ η θ ι κ λ μ ν ξ o π \allowbreak ρ σ τ υ ϕ χ ψ ω ε ϑ ϖ ϱ ς φ
\Alpha \Beta \Gamma \Delta \Epsilon \Zeta \Eta \Theta \Iota \Kappa \Lambda \Mu \Nu \Xi \Omicron \Pi \Rho \Sigma \Tau \Upsilon \Phi \Chi \Psi \Omega
\varGamma \varDelta \varTheta \varLambda \varXi \varPi \varSigma \varUpsilon \varPhi \varPsi \varOmega
\alpha \beta \gamma \delta \epsilon \zeta \eta \theta \iota \kappa \lambda \mu \nu \xi \omicron \pi \rho \sigma \tau \upsilon \phi \chi \psi \omega
\varepsilon \varkappa \vartheta \thetasym \varpi \varrho \varsigma \varphi
\imath \nabla \Im \Reals \text{\OE} \jmath \partial \image \wp \text{\o} \aleph \Bbbk \weierp \text{\O} \alef \N \Z \text{\ss}
\alefsym \cnums \natnums \text{\aa} \text{\i} \beth \Complex \R \text{\AA} \text{\j} \gimel \ell \Re \text{\ae} \daleth \hbar \real \text{\AE} \eth \hslash \reals \text{\oe}
∂ ∇ ℑ ℵ ℶ ℏ ð
ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖÙÚÛÜÝÞßàáâãäåçèéêëìíîïðñòóôöùúûüýþÿ
\text{𝐀-𝐙 𝐚-𝐳 𝟎-𝟗} \text{𝔸-}ℤ\ 𝕜 \text{𝐴-𝑍 𝑎-𝑧} \text{𝖠-𝖹 𝖺-𝗓 𝟢-𝟫} \text{𝑨-𝒁 𝒂-𝒛} \text{𝗔-𝗭 𝗮-𝘇 𝟬-𝟵}
\text{𝒜-𝒵} \text{𝘈-𝘡 𝘢-𝘻} \text{𝔄-}ℨ\text{ 𝔞-𝔷} \text{𝙰-𝚉 𝚊-𝚣 𝟶-𝟿}
\char"263a
\cancel{5} \overbrace{a+b+c}^{\text{note}} \bcancel{5} \underbrace{a+b+c}_{\text{note}} \xcancel{ABC} \not = \sout{abc} \boxed{\pi=\frac c d}
\tag{hi} x+y^{2x}
\tag*{hi} x+y^{2x}
{F=ma} \nobreak \allowbreak a \newline b
x_n \stackrel{!}{=} a \atop b
e^x \overset{!}{=} a\raisebox{0.25em}{$b$}c
_u^o \underset{!}{=} a+\left(\vcenter{\hbox{$\frac{\frac a b}c$}}\right)
a+\left(\vcenter{\frac{\frac a b}c}\right)
\sum_{\substack{0<i<m\\0<j<n}}
{=}\mathllap{/\,} \left(x^{\smash{2}}\right) \mathrlap{\,/}{=} \sqrt{\smash[b]{y}}
\displaystyle\sum_{\mathclap{1\le i\le j\le n}} x_{ij}
\llap{a} \rlap{b} \clap{c}
a\,b \thinspace a\>b \: \medspace \; \thickspace \enspace \quad \qquad ~ \ \nobreakspace \space
\kern{1em} \mkern{18mu} \mskip{18mu} \hskip{1em} \hspace{1em} \hspace*{1em} \phantom{x} \hphantom{x} \vphantom{x} \! \negthinspace \negmedspace \negthickspace \mathstrut
\kern1em \mkern18mu
\forall \complement \therefore \emptyset \exists \subset \because \empty \exist \supset \mapsto \varnothing \nexists \mid \to \implies \in \land \gets \impliedby \isin \lor \leftrightarrow \iff \notin \ni \notni \neg \lnot
∀ ∴ ∁ ∵ ∃ ∣ ∈ ∉ ∋ ⊂ ⊃ ∧ ∨ ↦ → ← ↔ ¬ ℂ ℍ ℕ ℙ ℚ ℝ
\def\foo{x^2} \foo + \foo
\gdef\bar#1{#1^2} \bar{y} + \bar{y}
\edef\macroname#1#2{#1+#2} \macroname ab
\xdef\macroname#1#2{#1+#2} \macroname ab
\let\foo=\bar \foo{x}
\global\def\macroname#1{#1} \macroname x
\newcommand\macroname[2]{#1+#2} \macroname ab
\renewcommand\macroname[2]{#1+#2} \macroname ab
\providecommand\macroname[2]{#1+#2} \macroname ab
\char"41 \mathchoice{a}{b}{c}{d} \TextOrMath{a}{b} \relax
\sum \prod \bigotimes \bigvee \int \coprod \bigoplus \bigwedge \iint \intop \bigodot \bigcap \iiint \smallint \biguplus \bigcup \oint \oiint \oiiint \bigsqcup
∫ ∬ ∭ ∮ ∏ ∐ ∑ ⋀ ⋁ ⋂ ⋃ ⨀ ⨁ ⨂ ⨄ ⨆ ∯ ∰
+ \cdot \gtrdot x \pmod a - \cdotp \intercal x \pod a / \centerdot \land \rhd * \circ \leftthreetimes \rightthreetimes
\amalg \circledast \ldotp \rtimes \And \circledcirc \lor \setminus \ast \circleddash \lessdot \smallsetminus
\barwedge \Cup \lhd \sqcap \bigcirc \cup \ltimes \sqcup \bmod \curlyvee x\mod a \times \boxdot \curlywedge \mp \unlhd
\Cap \doublecap \oslash \wedge \cap \doublecup \pm \plusmn \wr
+ - / * ⋅ ± × ÷ ∓ ∔ ∧ ∨ ∩ ∪ ≀ ⊎ ⊓ ⊔ ⊕ ⊖ ⊗ ⊘ ⊙ ⊚ ⊛ ⊝ ◯
\frac{a}{b} \tfrac{a}{b} \genfrac ( ] {2pt}{1}a{a+1}
{a \over b} \dfrac{a}{b} {a \above{2pt} b+1}
a/b \cfrac{a}{1 + \cfrac{1}{b}}
\binom{n}{k} \dbinom{n}{k} {n\brace k} {n \choose k} \tbinom{n}{k} {n\brack k}
\arcsin \cosec \deg \sec \arccos \cosh \dim \sin \arctan \cot \exp \sinh \arctg \cotg \hom \sh \arcctg \coth \ker \tan
\arg \csc \lg \tanh \ch \ctg \ln \tg \cos \cth \log \th \operatorname{f}
\argmax \injlim \min \varinjlim \argmin \lim \plim \varliminf \det \liminf \Pr \varlimsup \gcd \limsup \projlim \varprojlim \inf \max \sup \operatorname*{f}
\sqrt{x} \sqrt[3]{x}
= \doteqdot \lessapprox \smile < \eqcirc \lesseqgtr \sqsubset > \eqcolon \minuscolon \lesseqqgtr \sqsubseteq : \Eqcolon \minuscoloncolon \lessgtr \sqsupset
\approx \eqqcolon \equalscolon \lesssim \sqsupseteq \approxcolon \Eqqcolon \equalscoloncolon \ll \Subset \approxcoloncolon \eqsim \lll \subset \sub
\approxeq \eqslantgtr \llless \subseteq \sube \asymp \eqslantless \lt \backepsilon \equiv \mid \succ \backsim \fallingdotseq \models \succcurlyeq
\backsimeq \frown \multimap \between \ge \origof \succeq \bowtie \geq \owns \succsim \bumpeq \geqq \parallel \Supset \Bumpeq \geqslant \perp \supset
\circeq \gg \supseteq \supe \colonapprox \ggg \prec \Colonapprox \coloncolonapprox \gggtr \preccurlyeq \thickapprox
\coloneq \colonminus \gt \preceq \thicksim \Coloneq \coloncolonminus \gtrapprox \trianglelefteq \coloneqq \colonequals \gtreqless \precsim \triangleq
\Coloneqq \coloncolonequals \gtreqqless \propto \trianglerighteq \colonsim \gtrless \risingdotseq \varpropto \Colonsim \coloncolonsim \gtrsim \shortmid \vartriangle
\cong \imageof \shortparallel \vartriangleleft \curlyeqprec \in \isin \sim \vartriangleright \curlyeqsucc \Join \simcolon \vcentcolon \ratio
\dashv \le \simcoloncolon \vdash \dblcolon \coloncolon \leq \simeq \vDash \doteq \leqq \smallfrown \Vdash \Doteq \leqslant \smallsmile \Vvdash
\gnapprox \ngeqslant \nsubseteq \gneq \ngtr \nsubseteqq \precnsim \gneqq \nleq \nsucc \subsetneq \gnsim \nleqq \nsucceq \gvertneqq \nleqslant \nsupseteq
\lvertneqq \nparallel \ntrianglerighteq \varsubsetneq \ncong \nprec \nvdash \ne \npreceq \nvDash \varsupsetneq \neq \nshortmid \nVDash \ngeq \nshortparallel \nVdash \ngeqq \nsim
\circlearrowleft \leftharpoonup \rArr \circlearrowright \leftleftarrows \rarr \curvearrowleft \leftrightarrow \restriction \curvearrowright \Leftrightarrow \rightarrow
\Darr \leftrightarrows \Rightarrow \dArr \leftrightharpoons \rightarrowtail \darr \leftrightsquigarrow \rightharpoondown \Lleftarrow \rightharpoonup
\longleftarrow \rightleftarrows \downarrow \Longleftarrow \rightleftharpoons \Downarrow \longleftrightarrow \rightrightarrows \downdownarrows \Longleftrightarrow \rightsquigarrow
\downharpoonleft \longmapsto \Rrightarrow \downharpoonright \longrightarrow \Rsh \gets \Longrightarrow \searrow \Harr \looparrowleft \swarrow \hArr \looparrowright \to
\harr \Lrarr \twoheadleftarrow \hookleftarrow \lrArr \twoheadrightarrow \hookrightarrow \lrarr \Uarr \iff \Lsh \uArr \impliedby \mapsto \uarr \implies \nearrow \uparrow
\Larr \nleftarrow \Uparrow \lArr \nLeftarrow \updownarrow \larr \nleftrightarrow \Updownarrow \leadsto \nLeftrightarrow \upharpoonleft \leftarrow \nrightarrow \upharpoonright
\Leftarrow \nRightarrow \upuparrows \leftarrowtail \nwarrow \leftharpoondown \Rarr
← ↑ → ↓ ↔ ↕ ↖ ↗ ↘ ↙ ↚ ↛ ↞ ↠ ↢ ↣ ↦ ↩ ↪ ↫ ↬ ↭ ↮ ↰ ↱↶ ↷ ↺ ↻ ↼ ↽ ↾ ↾ ↿ ⇀ ⇁ ⇂ ⇃ ⇄ ⇆ ⇇ ⇈ ⇉ ⇊ ⇋ ⇌⇍ ⇎ ⇏ ⇐ ⇑ ⇒ ⇓ ⇔ ⇕ ⇚ ⇛ ⇝ ⟵ ⟶ ⟷ ⟸ ⟹ ⟺ ⟼
\xleftarrow{abc} \xrightarrow[under]{over} \xLeftarrow{abc} \xRightarrow{abc} \xleftrightarrow{abc} \xLeftrightarrow{abc} \xhookleftarrow{abc} \xhookrightarrow{abc}
\xtwoheadleftarrow{abc} \xtwoheadrightarrow{abc} \xleftharpoonup{abc} \xrightharpoonup{abc} \xleftharpoondown{abc} \xrightharpoondown{abc}
\xleftrightharpoons{abc} \xrightleftharpoons{abc} \xtofrom{abc} \xmapsto{abc} \xlongequal{abc}
\bra{\phi} \ket{\psi} \braket{\phi\vert\psi} \Bra{\phi} \Ket{\psi}
\mathbin{x} \mathclose{x} \mathinner{x} \mathop{x} \mathopen{x} \mathord{x} \mathpunct{x} \mathrel{x}
\color{blue} F=ma
\textcolor{blue}{F=ma} \textcolor{#228B22}{F=ma} \colorbox{aqua}{$F=ma$} \fcolorbox{red}{aqua}{$F=ma$} \textcolor{228B22}{x}
\mathrm{Ab0} \mathbf{Ab0} \mathit{Ab0} \mathnormal{Ab0} \textbf{Ab0} \textit{Ab0} \textrm{Ab0} \bold{Ab0} \textup{Ab0} \textnormal{Ab0} \boldsymbol{Ab} \Bbb{AB}
\text{Ab0} \bm{Ab0} \mathbb{AB} \mathsf{Ab0} \textmd{Ab0} \frak{Ab0} \textsf{Ab0} \mathtt{Ab0} \mathfrak{Ab0} \texttt{Ab0} \mathcal{AB0} \mathscr{AB}
\bf Ab0
\it Ab0
\rm Ab0
\sf Ab0
\tt Ab0
\cal AB0
\textsf{\textbf{H}} \mathsf{\mathbf{H}} \pmb{\mu}
\Huge AB
\huge AB
\LARGE AB
\Large AB
\large AB
\normalsize AB
\small AB
\footnotesize AB
\scriptsize AB
\tiny AB
\displaystyle\sum_{i=1}^n
\textstyle\sum_{i=1}^n
\scriptstyle x
\scriptscriptstyle x
\lim\limits_x
\lim\nolimits_x
\verb!x^2!
\text{a $x$ b}
\dots \cdots \ddots \ldots \vdots \dotsb \dotsc \dotsi \dotsm \dotso \sdot \mathellipsis \% \# \& \_
\text{\textunderscore} \text{--} \text{\textendash} \text{---} \text{\textemdash} \text{\textasciitilde} \text{\textasciicircum}
\infty \infin \checkmark \dag \dagger \text{\textdagger} \ddag \ddagger \text{\textdaggerdbl} \Dagger \nabla \TeX \LaTeX
` \text{\textellipsis} \text{\textquoteleft} \Box \lq \square \angle \text{\textquoteright} \blacksquare \measuredangle \rq \triangle \sphericalangle
\text{\textquotedblleft} \triangledown \top " \triangleleft \bot \text{\textquotedblright} \triangleright \$ \colon \bigtriangledown \text{\textdollar}
\backprime \bigtriangleup \pounds \prime \blacktriangle \mathsterling \text{\textless} \blacktriangledown \text{\textsterling} \text{\textgreater} \blacktriangleleft \yen
\text{\textbar} \blacktriangleright \surd \text{\textbardbl} \diamond \degree \text{\textbraceleft} \Diamond \text{\textdegree} \text{\textbraceright} \lozenge \mho
\text{\textbackslash} \diagdown \text{\P} \star \diagup \text{\S} \bigstar \flat \text{\sect} \clubsuit \natural \copyright \clubs \sharp
\circledR \diamondsuit \heartsuit \text{\textregistered} \diamonds \hearts \circledS \spadesuit \spades \maltese
£ ¥ ∇ ∞ · ∠ ∡ ∢ ♠ ♡ ♢ ♣ ♭ ♮ ♯ ✓ … ⋮ ⋯ ⋱ !
\rule{1em}{1em} \scriptscriptstyle\rule{1em}{1em} \huge\rule{1em}{1em}
\rule{18mu}{18mu} \scriptscriptstyle\rule{18mu}{18mu}
\rule{10pt}{10pt} \kern1bp \kern1pc \kern1dd \kern1cc \kern1nd \kern1nc \kern1sp \kern1mm \kern1cm \kern1in \kern1ex
)tex";

